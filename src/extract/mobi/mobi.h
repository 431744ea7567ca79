#pragma once
// Text of MOBI, AZW and AZW3 books: the text records decompressed and joined into HTML, turned
// into text, and cut to 600000 bytes (half the text limit).
#include <cstdint>
#include <string>

#include "extract/util/byte_reader.h"
#include "extract/util/text_result.h"

namespace quorvel::extract::mobi {

inline constexpr std::size_t kMobiTextLimit = kTextLimit / 2;

// The text of the book at path. Header and record errors raise their text as an outcome with no
// text. A compressed record that fails to decompress gives its text up to the fault and the book
// goes on; the book then ends with the outcome "record N: file issue" (N the first such record),
// keeping the text.
std::string ConvertText(const std::string& path);

// The same for a book held in memory.
std::string Mobi2Text(ByteReader file);

}  // namespace quorvel::extract::mobi
