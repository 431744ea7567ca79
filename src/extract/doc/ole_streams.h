#pragma once
// Reading the streams of a compound file for the binary Office extractors.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extract/util/ole_file.h"

namespace quorvel::extract::doc {

// A compound file opened from a path, with the file's size: no stream of it is larger, so the
// size bounds the reading of its streams.
struct OpenedFile {
  std::unique_ptr<OleFile> ole;
  std::size_t size;
};

// Opens a regular file as a compound file; raises as OleFile::Open does (for a FIFO or a folder,
// with the text file_bytes.h gives).
OpenedFile OpenCompoundFile(const std::string& path);

// A top-level stream: none when it is absent; a stream that is present but cannot be read whole
// (a broken sector chain, a size beyond max_size) is a file issue.
std::optional<std::vector<std::uint8_t>> ReadTopLevelStream(const OleFile& ole, const char* name,
                                                            std::size_t max_size);

}  // namespace quorvel::extract::doc
