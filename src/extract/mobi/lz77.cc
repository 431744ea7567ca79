/*
 * Expands one record, choosing by the range of each leading byte between a literal, a run of
 * literals, a copy from earlier output, and a space plus a character.
 */
#include "extract/mobi/lz77.h"

#include "extract/util/byte_reader.h"

namespace quorvel::extract::mobi {

bool DecodeLZ77(std::string_view record, std::string& out) {
  ByteReader in(record);
  out.clear();
  out.reserve(kLz77RecordSize);
  auto next = [&in]() -> unsigned { return in.eof() ? 0u : in.U8(); };  // a missing operand is 0
  while (out.size() < kLz77RecordSize && !in.eof()) {
    unsigned c = in.U8();
    if (c == 0 || (c >= 9 && c <= 127)) {
      out += static_cast<char>(c);
    } else if (c <= 8) {
      for (unsigned i = 0; i < c && !in.eof() && out.size() < kLz77RecordSize; ++i) {
        out += static_cast<char>(in.U8());
      }
    } else if (c <= 191) {
      unsigned d = next();
      // The bytes 0x80 0x29 give distance 5 and length 1 + 3 = 4.
      std::size_t distance = ((c & 0x3Fu) << 5) | (d >> 3);
      std::size_t length = (d & 7u) + 3;
      if (distance == 0 || distance > out.size()) return false;
      // Copies byte by byte because source and target may overlap: distance 1 and length 4 after
      // "a" appends "aaaa".
      for (std::size_t i = 0; i < length && out.size() < kLz77RecordSize; ++i) {
        out += out[out.size() - distance];
      }
    } else {
      out += ' ';
      // For example, 0xE1 becomes a space and "a".
      if (out.size() < kLz77RecordSize) out += static_cast<char>(c - 128);
    }
  }
  return true;
}

std::string fromLZ77(std::string_view record) {
  std::string out;
  if (!DecodeLZ77(record, out)) ByteReader::Violation();
  return out;
}

}  // namespace quorvel::extract::mobi
