#pragma once
// The piece table of a Word binary document: where each run of the document's characters lies in
// the "WordDocument" stream and whether it is 8-bit or UTF-16 text.
#include <cstdint>
#include <string>

#include "extract/util/byte_reader.h"

namespace quorvel::extract::doc {

// Offsets in the "WordDocument" stream of the FIB fields read here.
inline constexpr std::size_t kFibFlagsHigh = 11;  // bit 0x02: the table stream is "1Table"
inline constexpr std::size_t kFibFcClx = 418;
inline constexpr std::size_t kFibLcbClx = 422;

// Error texts of a piece table that cannot be read.
inline constexpr const char* kClxOutsideTable = "doc: piece table lies outside the table stream";
inline constexpr const char* kClxEmpty = "doc: empty piece table";
inline constexpr const char* kClxTooManyPieces = "doc: more piece descriptors than pieces";

// The bytes [from, to) of stream; a range past its end is a file issue.
ByteReader read(const ByteReader& stream, std::uint64_t from, std::uint64_t to);

// Appends the characters of every piece of one document to text (control characters as
// TextWriter turns them), stopping once text is longer than kTextLimit. word is the
// "WordDocument" stream, table the table stream the FIB chose.
void convertTextSub(const ByteReader& word, const ByteReader& table, std::string& text);

}  // namespace quorvel::extract::doc
