/*
 * Reads integers and quotes text for the command line by Go's rules. The integer reader strips
 * sign and base prefix, builds the magnitude unsigned, and checks underscore placement and the
 * signed range only afterwards, so the order of its steps decides which error a bad number gets.
 * The quoter takes one UTF-8 sequence at a time and falls back to single-byte escapes where
 * decoding fails. No state is kept between calls.
 */
#include "util/flags/go_syntax.h"

#include <fmt/format.h>

namespace quorvel::flags {
namespace {

// Changes some non-letters too, but only letters land in 'a' to 'z', so the range tests on the
// result hold.
char Lower(char c) { return static_cast<char>(c | 0x20); }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (Lower(c) >= 'a' && Lower(c) <= 'z') return Lower(c) - 'a' + 10;
  // Above every base, so the caller's d >= base test refuses it.
  return 99;
}

// Underscores may only separate digits (or follow a base prefix).
bool UnderscoresOk(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
    i = 2;
    // The prefix counts as a digit: "0x_1f" passes while "_1" fails.
    saw = '0';
    hex = Lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && Lower(c) >= 'a' && Lower(c) <= 'f')) {
      saw = '0';
    } else if (c == '_') {
      // An underscore needs a digit just before it, so "1__0" fails at the second one.
      if (saw != '0') return false;
      saw = '_';
    } else {
      if (saw == '_') return false;
      saw = '!';
    }
  }
  return saw != '_';
}

// Decodes one UTF-8 sequence at the front of s; width 0 when it is not valid UTF-8.
char32_t DecodeRune(std::string_view s, std::size_t& width) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // The bounds test makes a sequence cut off by the end of the text invalid instead of reading
  // past it.
  const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  width = 0;
  const unsigned char c = b(0);
  if (c < 0x80) {
    width = 1;
    return c;
  }
  std::size_t n;
  // min is the smallest code point that needs n bytes. C0 80 decodes to 0, below 0x80, and is
  // refused below as overlong; C3 A9 gives (3 << 6) | 0x29 = 0xE9 and passes.
  char32_t r, min;
  if ((c & 0xE0) == 0xC0) {
    n = 2, r = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, r = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, r = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < n; ++i) {
    if (!cont(i)) return 0;
    r = (r << 6) | (b(i) & 0x3F);
  }
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return 0;
  width = n;
  return r;
}

}  // namespace

IntError ParseGoInt(std::string_view text, std::int64_t& value) {
  std::string_view s = text;
  if (s.empty()) return IntError::Syntax;
  const bool negative = s[0] == '-';
  if (s[0] == '-' || s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return IntError::Syntax;

  int base = 10;
  if (s[0] == '0') {
    // A prefix needs at least one character after it. A bare "0x" falls through to octal, where
    // 'x' is no digit, and ends as Syntax.
    if (s.size() >= 3 && Lower(s[1]) == 'b') {
      base = 2, s.remove_prefix(2);
    } else if (s.size() >= 3 && Lower(s[1]) == 'o') {
      base = 8, s.remove_prefix(2);
    } else if (s.size() >= 3 && Lower(s[1]) == 'x') {
      base = 16, s.remove_prefix(2);
    } else {
      // For "0" alone nothing is left, the loop does not run and the result is 0.
      base = 8, s.remove_prefix(1);
    }
  }

  constexpr std::uint64_t kMax = UINT64_MAX;
  std::uint64_t n = 0;
  bool underscores = false;
  for (const char c : s) {
    if (c == '_') {
      underscores = true;
      continue;
    }
    const int d = DigitValue(c);
    if (d >= base) return IntError::Syntax;
    // Tests n * base + d > kMax without overflowing. In base 10 with n = 1844674407370955161, d =
    // 5 just fits and d = 6 does not.
    if (n > (kMax - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) return IntError::Range;
    n = n * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  // Takes the whole text, as the rule depends on the prefix already stripped from s.
  if (underscores && !UnderscoresOk(text)) return IntError::Syntax;

  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  // The negative side reaches one further: 2^63 is out of range, -2^63 is not.
  if ((!negative && n >= kLimit) || (negative && n > kLimit)) return IntError::Range;
  // Negating while unsigned avoids signed overflow at -2^63: for n = 5, 0 - n wraps to 2^64 - 5,
  // which converts to -5.
  value = negative ? static_cast<std::int64_t>(0 - n) : static_cast<std::int64_t>(n);
  return IntError::None;
}

std::string GoQuote(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    std::size_t width = 0;
    const char32_t r = DecodeRune(text, width);
    // Only one byte is consumed, so decoding resumes at the next byte and a valid character after
    // a stray one survives.
    if (width == 0) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[0]));
      text.remove_prefix(1);
      continue;
    }
    switch (r) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (r < 0x20 || r == 0x7F) {
          out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
        } else if (r >= 0x80 && r < 0xA0) {  // C1 controls
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
        } else {
          out.append(text.substr(0, width));
        }
    }
    text.remove_prefix(width);
  }
  out += '"';
  return out;
}

}  // namespace quorvel::flags
