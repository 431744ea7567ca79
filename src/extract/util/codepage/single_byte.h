#pragma once
// Single-byte code pages (Windows-1252, -1251, Latin-1, the DOS pages, ...): the UTF-8 of each of
// the 256 byte values, built once per process with iconv and shared read-only afterwards.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::extract::codepage {

class SingleByteCodePage {
 public:
  // The page iconv names so ("CP1252", "ISO-8859-1"); built on first use, then kept. Null when
  // iconv has no such conversion.
  static const SingleByteCodePage* Find(const std::string& iconv_name);
  // The same for a page iconv is known to have; raises std::runtime_error otherwise.
  static const SingleByteCodePage& Named(const std::string& iconv_name);

  // Empty for a byte the page leaves undefined.
  std::string_view Utf8(std::uint8_t byte) const { return {utf8_[byte].bytes, utf8_[byte].len}; }
  // The character of a byte; U+FFFD for a byte the page leaves undefined.
  char32_t CodePoint(std::uint8_t byte) const { return code_points_[byte]; }

  explicit SingleByteCodePage(const std::string& iconv_name);  // for Find; use Find or Named

 private:
  struct Entry {
    char bytes[4] = {};
    std::uint8_t len = 0;
  };
  std::array<Entry, 256> utf8_{};
  std::array<char32_t, 256> code_points_{};
};

}  // namespace quorvel::extract::codepage
