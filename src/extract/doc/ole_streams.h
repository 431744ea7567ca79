#pragma once
// Reading the streams of a compound file for the binary Office extractors.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "extract/util/ole_file.h"

namespace quorvel::extract::doc {

// No stream of a compound file is larger than the file itself: the bound for reading its streams.
std::size_t StreamSizeBound(const std::string& path);

// A top-level stream: none when it is absent; a stream that is present but cannot be read whole
// (a broken sector chain, a size beyond max_size) is a file issue.
std::optional<std::vector<std::uint8_t>> ReadTopLevelStream(const OleFile& ole, const char* name,
                                                            std::size_t max_size);

}  // namespace quorvel::extract::doc
