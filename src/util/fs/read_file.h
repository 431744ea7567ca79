#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "util/base/error.h"

namespace quorvel::fs {

enum class Links { kFollow, kNoFollow };

// The whole content of the regular file at path, when it holds at most max_bytes; none when
// nothing is at path. With Links::kNoFollow a symbolic link at path is refused, not followed.
// Anything but a regular file (a FIFO, a device, a folder) is refused without waiting on it.
// Failures read "<open|stat|read> <path>: <error text>".
Expected<std::optional<std::string>> ReadSmallFile(const std::string& path, std::size_t max_bytes, Links links);

}  // namespace quorvel::fs
