#pragma once
#include <string>

#include "util/base/error.h"

namespace quorvel::fs {

// MD5 of the file's whole content as 32 lower-case hex digits, read in chunks. Only a regular
// file is hashed: a FIFO, socket or device is refused rather than blocking or never ending.
Expected<std::string> HashFileMd5(const std::string& path);

}  // namespace quorvel::fs
