#include "extract/util/xls/biff_string.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace quorvel::extract::xls {

namespace {

constexpr std::uint8_t kHighByte = 0x01;
constexpr std::uint8_t kPhonetic = 0x04;
constexpr std::uint8_t kRichText = 0x08;

// Reads up to n characters, 16-bit when wide; returns how many did not fit in the record.
std::uint32_t ReadChars(ByteReader& body, bool wide, std::uint32_t n, std::u16string& out) {
  std::size_t fit = std::min<std::size_t>(n, wide ? body.remaining() / 2 : body.remaining());
  out.reserve(out.size() + fit);
  for (std::size_t i = 0; i < fit; ++i)
    out.push_back(wide ? static_cast<char16_t>(body.U16()) : static_cast<char16_t>(body.U8()));
  return n - static_cast<std::uint32_t>(fit);
}

// The 256 characters of Windows-1251, taken once from ICU's converter.
std::array<char16_t, 256> Windows1251Table() {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open("windows-1251", &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU has no windows-1251 converter");
  std::array<char16_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    UChar out[2] = {0xFFFD, 0};
    UErrorCode s = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(conv, out, 2, &in, 1, &s);
    table[static_cast<std::size_t>(b)] = U_SUCCESS(s) && n == 1 ? out[0] : u'\uFFFD';
  }
  ucnv_close(conv);
  return table;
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
  if (flags & kRichText) s.pending_rich = std::uint32_t{body.U16()} * 4;
  if (flags & kPhonetic) s.pending_apsb = body.U32();
  s.missing_chars = ReadChars(body, flags & kHighByte, n, s.text);
  if (s.missing_chars == 0) {
    SkipPending(body, s.pending_rich);
    SkipPending(body, s.pending_apsb);
  }
  return s;
}

std::uint32_t ContinueChars(ByteReader& body, std::uint32_t missing, std::u16string& out) {
  if (body.eof()) return missing;
  std::uint8_t flags = body.U8();
  return ReadChars(body, flags & kHighByte, missing, out);
}

void SkipPending(ByteReader& body, std::uint32_t& pending) {
  std::size_t skip = std::min<std::size_t>(pending, body.remaining());
  body.Skip(skip);
  pending -= static_cast<std::uint32_t>(skip);
}

std::u16string decodeWindows1251(std::string_view bytes) {
  static const std::array<char16_t, 256> table = Windows1251Table();
  std::u16string out(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    out[i] = table[static_cast<std::uint8_t>(bytes[i])];
  return out;
}

void AppendUtf8(const std::u16string& text, std::string& out) {
  if (text.empty()) return;
  // Each UTF-16 unit needs at most three UTF-8 bytes.
  std::size_t base = out.size();
  out.resize(base + text.size() * 3);
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data() + base, static_cast<int32_t>(out.size() - base), &written,
                     reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                     0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? base + static_cast<std::size_t>(written) : base);
}

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  AppendUtf8(text, out);
  return out;
}

}  // namespace quorvel::extract::xls
