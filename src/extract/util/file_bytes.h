#pragma once
// Reads a whole file into memory, refusing anything but a regular file and anything larger than
// max_size (so a FIFO or device never blocks an extraction and nothing allocates without bound).
#include <cstdint>
#include <string>
#include <vector>

#include "util/common/error.h"

namespace quorvel::extract {

inline constexpr std::size_t kMaxFileBytes = std::size_t{1} << 31;

// Opens a regular file for reading (close-on-exec) and gives its descriptor and size; anything
// else fails with "open <path>: not a regular file" without blocking.
struct OpenedRegularFile {
  int fd;
  std::uint64_t size;
};
Expected<OpenedRegularFile> OpenRegularFile(const std::string& path);

Expected<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path,
                                                  std::size_t max_size = kMaxFileBytes);

}  // namespace quorvel::extract
