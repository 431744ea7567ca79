#pragma once
// PalmDOC's LZ77 variant: one text record decompresses to at most 4096 bytes.
#include <string>
#include <string_view>

namespace quorvel::extract::mobi {

inline constexpr std::size_t kLz77RecordSize = 4096;

// Decompresses a record into out (emptied first). Input that ends inside an instruction ends
// the record. A back-reference of distance 0 or to before the start of the output stops there:
// false, with out holding what was decoded before it.
bool DecodeLZ77(std::string_view record, std::string& out);

// The decompressed record; a bad back-reference raises ExtractFailure("file issue").
std::string fromLZ77(std::string_view record);

}  // namespace quorvel::extract::mobi
