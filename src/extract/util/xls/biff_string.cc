/*
 * Reads workbook strings that the end of a record may cut. get_string takes what the record holds
 * and returns counts of what is left; for BIFF8, ContinueChars and SkipPending work those counts
 * off in the next record, characters first.
 */
#include "extract/util/xls/biff_string.h"

#include <algorithm>

#include "extract/util/codepage/single_byte.h"

namespace quorvel::extract::xls {

namespace {

constexpr std::uint8_t kHighByte = 0x01;
constexpr std::uint8_t kPhonetic = 0x04;
constexpr std::uint8_t kRichText = 0x08;

// Reads up to n characters, 16-bit when wide; returns how many did not fit in the record.
std::uint32_t ReadChars(ByteReader& body, bool wide, std::uint32_t n, std::u16string& out) {
  // With 5 bytes left and 4 wide characters wanted, 2 are read, 2 are reported missing and the odd
  // byte stays unread.
  std::size_t fit = std::min<std::size_t>(n, wide ? body.remaining() / 2 : body.remaining());
  out.reserve(out.size() + fit);
  for (std::size_t i = 0; i < fit; ++i)
    out.push_back(wide ? static_cast<char16_t>(body.U16()) : static_cast<char16_t>(body.U8()));
  return n - static_cast<std::uint32_t>(fit);
}

}  // namespace

BiffString get_string(ByteReader& body, std::uint32_t n, bool is5ver) {
  BiffString s;
  if (is5ver) {
    std::size_t fit = std::min<std::size_t>(n, body.remaining());
    s.text = decodeWindows1251(body.Bytes(fit));
    s.missing_chars = n - static_cast<std::uint32_t>(fit);
    return s;
  }
  if (body.eof()) {  // the record ends before the flags byte
    s.missing_chars = n;
    return s;
  }
  std::uint8_t flags = body.U8();
  // Both counts stand before the characters, the data they measure after them; a rich-text run
  // takes 4 bytes, so 3 runs give 12.
  if (flags & kRichText) s.pending_rich = std::uint32_t{body.U16()} * 4;
  if (flags & kPhonetic) s.pending_apsb = body.U32();
  s.missing_chars = ReadChars(body, flags & kHighByte, n, s.text);
  // While characters are missing, the cursor has not reached the runs, so both counts stay whole
  // for the next record.
  if (s.missing_chars == 0) {
    SkipPending(body, s.pending_rich);
    SkipPending(body, s.pending_apsb);
  }
  return s;
}

// The new flags byte sets the width afresh, so a string can begin with 8-bit characters and go on
// with 16-bit ones.
std::uint32_t ContinueChars(ByteReader& body, std::uint32_t missing, std::u16string& out) {
  if (body.eof()) return missing;
  std::uint8_t flags = body.U8();
  return ReadChars(body, flags & kHighByte, missing, out);
}

// With 12 bytes pending and 5 left in the record, 5 are skipped and 7 stay pending.
void SkipPending(ByteReader& body, std::uint32_t& pending) {
  std::size_t skip = std::min<std::size_t>(pending, body.remaining());
  body.Skip(skip);
  pending -= static_cast<std::uint32_t>(skip);
}

std::u16string decodeWindows1251(std::string_view bytes) {
  // Every character of the page lies in the Basic Multilingual Plane: one UTF-16 unit each.
  static const codepage::SingleByteCodePage& page = codepage::SingleByteCodePage::Named("CP1251");
  std::u16string out(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    out[i] = static_cast<char16_t>(page.CodePoint(static_cast<std::uint8_t>(bytes[i])));
  return out;
}

}  // namespace quorvel::extract::xls
