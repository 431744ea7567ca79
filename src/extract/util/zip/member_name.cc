#include "extract/util/zip/member_name.h"

#include <cstdint>

namespace quorvel::extract::zip {
namespace {

// Length of the character at the front of s: a valid UTF-8 sequence, else one byte.
std::size_t CharLength(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  std::uint8_t c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF && cont(1)) return 2;
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    std::uint8_t c1 = b(1);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) return 1;  // overlong, surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    std::uint8_t c1 = b(1);
    if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) return 1;
    return 4;
  }
  return 1;
}

}  // namespace

bool MatchesNumberedXml(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return false;
  std::string_view rest = name.substr(prefix.size());
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0) return false;
  // The digits are greedy but may give one back to the "any character" slot.
  for (std::size_t d = digits; d >= 1; --d) {
    std::string_view tail = rest.substr(d);
    if (tail.empty() || tail[0] == '\n') continue;
    std::size_t len = CharLength(tail);
    if (tail.substr(len) == "xml") return true;
  }
  return false;
}

}  // namespace quorvel::extract::zip
