#pragma once
// PalmDOC's LZ77 variant: one text record decompresses to at most 4096 bytes.
#include <string>
#include <string_view>

namespace quorvel::extract::mobi {

inline constexpr std::size_t kLz77RecordSize = 4096;

// The decompressed record. Input that ends inside an instruction ends the record. A
// back-reference of distance 0 or to before the start of the output raises
// ExtractFailure("file issue").
std::string fromLZ77(std::string_view record);

}  // namespace quorvel::extract::mobi
