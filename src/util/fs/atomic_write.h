#pragma once
#include <string>
#include <string_view>

#include <sys/types.h>

#include "util/base/error.h"

namespace quorvel::fs {

// Writes bytes to a temporary file in path's folder, flushes it to disk and renames it over
// path, so a reader sees the old content or the new, never a part. A symbolic link at path is
// replaced, not written through. The file gets mode less the process's umask, as open(2)
// would give a new file. Failures read "<create|write|rename> <path>: <error text>".
Expected<void> WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode);

}  // namespace quorvel::fs
