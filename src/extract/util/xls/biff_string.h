#pragma once
// Strings of the workbook stream. BIFF8 strings carry a flags byte (8- or 16-bit characters,
// rich-text runs, phonetic data); BIFF5 strings are plain Windows-1251 bytes. A string can be cut
// by the end of its record and run on in a CONTINUE record; the reader then reports what is still
// to come instead of reading past the record.
#include <cstdint>
#include <string>

#include "extract/util/byte_reader.h"

namespace quorvel::extract::xls {

struct BiffString {
  std::u16string text;             // the characters that were in the record
  std::uint32_t missing_chars = 0;  // characters still to come in the next record
  std::uint32_t pending_rich = 0;   // bytes of rich-text runs still to skip there
  std::uint32_t pending_apsb = 0;   // bytes of phonetic data still to skip there

  bool cut() const { return missing_chars != 0 || pending_rich != 0 || pending_apsb != 0; }
};

// Reads a string of n characters at the cursor of body. A record that ends inside a run or
// phonetic count is a file issue; one that ends anywhere else cuts the string.
BiffString get_string(ByteReader& body, std::uint32_t n, bool is5ver);

// Reads the rest of a cut BIFF8 string at the start of a CONTINUE record (its own flags byte,
// then up to `missing` characters) onto out; returns the characters still missing.
std::uint32_t ContinueChars(ByteReader& body, std::uint32_t missing, std::u16string& out);

// Skips up to `pending` bytes at the cursor, as far as the record goes; lowers pending by as many.
void SkipPending(ByteReader& body, std::uint32_t& pending);

// Windows-1251 bytes as UTF-16 (BIFF5 strings are read this way whatever the CODEPAGE says); a
// byte the page leaves undefined becomes U+FFFD.
std::u16string decodeWindows1251(std::string_view bytes);

}  // namespace quorvel::extract::xls
