#pragma once
// The PortFile: the listening port as decimal digits without a line end, for the starter to read.
#include <string>

#include "util/base/error.h"

namespace quorvel::gleand {

// Writes a temporary file in the PortFile's folder and renames it into place, so a reader never
// sees a half-written number and a symbolic link at the path is replaced, not followed. The file
// gets mode 0666 less the process's umask.
Expected<void> WritePortFile(const std::string& path, int port);

}  // namespace quorvel::gleand
