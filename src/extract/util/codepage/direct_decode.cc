#include "extract/util/codepage/direct_decode.h"

#include <strings.h>
#include <unicode/utf8.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "extract/util/codepage/gb18030.h"
#include "extract/util/codepage/single_byte.h"

namespace quorvel::extract::codepage {
namespace {

// Pages whose iconv conversion maps each byte alone. CP1255 and CP1258 are left out: iconv holds
// a base letter back for a following combining mark there.
constexpr const char* kStatelessPages[] = {
    "CP1252",       "ISO-8859-1",   "ISO-8859-2",   "ISO-8859-5",   "ISO-8859-7",   "ISO-8859-9",
    "ISO-8859-15",  "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",
    "windows-1256", "KOI8-R",
};

bool IsStatelessPage(const std::string& name) {
  for (const char* page : kStatelessPages)
    if (::strcasecmp(name.c_str(), page) == 0) return true;
  return false;
}

// Writes c (a Unicode scalar value) as UTF-8 at dst; the byte after it.
char* PutUtf8(char* dst, char32_t c) {
  std::size_t n = 0;
  U8_APPEND_UNSAFE(dst, n, static_cast<UChar32>(c));
  return dst + n;
}

}  // namespace

bool AppendUtf16AsUtf8(std::string_view bytes, bool big_endian, std::string& out) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t start = out.size();
  // At most three bytes of UTF-8 per two bytes of input (a pair: four per four).
  out.resize(start + n / 2 * 3);
  char* const base = out.data() + start;
  char* dst = base;
  const auto unit = [&](std::size_t at) -> char32_t {
    return big_endian ? static_cast<char32_t>(p[at] << 8 | p[at + 1]) : static_cast<char32_t>(p[at + 1] << 8 | p[at]);
  };
  bool complete = true;
  std::size_t i = 0;
  // Four code units at a time while they are ASCII (their high bytes, and the top bit of their
  // low bytes, clear): English text and markup in UTF-16 are mostly such.
  static_assert(std::endian::native == std::endian::little, "the masks read words as little-endian");
  const std::uint64_t non_ascii = big_endian ? 0x80FF80FF80FF80FFULL : 0xFF80FF80FF80FF80ULL;
  const int low_byte = big_endian ? 1 : 0;
  for (; i + 2 <= n; i += 2) {
    for (std::uint64_t word; i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & non_ascii) == 0); i += 8) {
      for (int k = 0; k < 4; ++k) dst[k] = static_cast<char>(p[i + 2 * k + low_byte]);
      dst += 4;
    }
    if (i + 2 > n) break;
    const char32_t u1 = unit(i);
    if (u1 < 0xD800 || u1 > 0xDFFF) {
      dst = PutUtf8(dst, u1);
      continue;
    }
    if (u1 >= 0xDC00 || i + 4 > n) {
      complete = false;
      break;
    }
    const char32_t u2 = unit(i + 2);
    if (u2 < 0xDC00 || u2 > 0xDFFF) {
      complete = false;
      break;
    }
    dst = PutUtf8(dst, ((u1 - 0xD7C0) << 10) + (u2 - 0xDC00));
    i += 2;
  }
  if (i < n) complete = false;  // an odd byte at the end is an incomplete unit
  out.resize(start + static_cast<std::size_t>(dst - base));
  return complete;
}

bool AppendSingleByteAsUtf8(std::string_view bytes, const SingleByteCodePage& page, std::string& out) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t start = out.size();
  bool ascii_as_is = true;  // so in every page listed
  for (std::uint8_t b = 0; b < 0x80 && ascii_as_is; ++b) ascii_as_is = page.CodePoint(b) == b;
  // The length of the UTF-8 first, up to where the conversion stops, so that the output touches
  // only the memory it needs (room for three bytes a byte would be nearly three times that).
  std::size_t size = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (ascii_as_is) {
      for (std::uint64_t word; i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ULL) == 0);) {
        size += 8;
        i += 8;
      }
      if (i == n) break;
    }
    const std::size_t len = page.Utf8(p[i]).size();
    if (len == 0 || len > 3) break;
    size += len;
  }
  out.resize(start + size);
  char* const base = out.data() + start;
  char* dst = base;
  bool complete = true;
  for (std::size_t i = 0; i < n; ++i) {
    if (ascii_as_is) {  // eight ASCII bytes at a time: most text in these pages is mostly ASCII
      for (std::uint64_t word; i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ULL) == 0);) {
        std::memcpy(dst, &word, 8);
        dst += 8;
        i += 8;
      }
      if (i == n) break;
    }
    const std::string_view utf8 = page.Utf8(p[i]);
    if (utf8.empty() || utf8.size() > 3) {
      complete = false;
      break;
    }
    std::memcpy(dst, utf8.data(), utf8.size());
    dst += utf8.size();
  }
  out.resize(start + static_cast<std::size_t>(dst - base));
  return complete;
}

std::optional<bool> AppendDirect(const std::string& iconv_name, std::string_view bytes, std::string& out) {
  if (::strcasecmp(iconv_name.c_str(), "UTF-16LE") == 0) return AppendUtf16AsUtf8(bytes, false, out);
  if (::strcasecmp(iconv_name.c_str(), "UTF-16BE") == 0) return AppendUtf16AsUtf8(bytes, true, out);
  if (::strcasecmp(iconv_name.c_str(), "GB18030") == 0) return AppendGb18030AsUtf8(bytes, out);
  if (!IsStatelessPage(iconv_name)) return std::nullopt;
  const SingleByteCodePage* page = SingleByteCodePage::Find(iconv_name);
  if (page == nullptr) return std::nullopt;
  return AppendSingleByteAsUtf8(bytes, *page, out);
}

}  // namespace quorvel::extract::codepage
