#pragma once
// Reads a whole file into memory, refusing anything but a regular file and anything larger than
// max_size (so a FIFO or device never blocks an extraction and nothing allocates without bound).
#include <cstdint>
#include <string>
#include <vector>

#include "util/base/error.h"
#include "util/fs/unique_fd.h"

namespace quorvel::extract {

inline constexpr std::size_t kMaxFileBytes = std::size_t{1} << 31;

// A regular file open for reading (close-on-exec), closed when this goes; it stays where it was
// made (the descriptor has one owner).
struct OpenedRegularFile {
  OpenedRegularFile(int descriptor, std::uint64_t file_size) : fd(descriptor), size(file_size) {}
  fs::UniqueFd fd;
  std::uint64_t size;
};

// Opens a regular file; anything else fails with "open <path>: not a regular file" without
// blocking.
Expected<OpenedRegularFile> OpenRegularFile(const std::string& path);

// Whether the file at path opens for reading (without blocking); the error is "open <path>: " and
// the system's text.
Expected<void> CheckOpens(const std::string& path);

Expected<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path,
                                                  std::size_t max_size = kMaxFileBytes);

}  // namespace quorvel::extract
