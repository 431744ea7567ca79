#pragma once
#include <functional>
#include <string>

#include "util/base/error.h"

namespace quorvel::fs {

// MD5 of the file's whole content as 32 lower-case hex digits, read in chunks. Only a regular
// file is hashed: a FIFO, socket or device is refused rather than blocking or never ending.
// stop, when given, is asked before each chunk; once it answers true the hashing ends with an
// error.
Expected<std::string> HashFileMd5(const std::string& path, const std::function<bool()>& stop = {});

}  // namespace quorvel::fs
