#pragma once
// Whether bytes are well-formed UTF-8, eight ASCII bytes at a time (most text is mostly ASCII).
// Header-only, like append.h.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quorvel::extract::utf8 {

// The length of the well-formed UTF-8 sequence that starts p[0] (a byte of 0x80 or more) within
// the left bytes, or 0 when there is none: no overlong forms, surrogates, values past U+10FFFF or
// sequences cut by the end.
inline std::size_t WellFormedSequenceLength(const unsigned char* p, std::size_t left) {
  const unsigned char c = p[0];
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (len > left) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (std::size_t k = 2; k < len; ++k)
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  return len;
}

// Bit 7 of each byte of an eight-byte word that is 0x80 or more.
inline std::uint64_t HighBytes(std::uint64_t word) { return word & 0x8080808080808080ULL; }

inline bool IsWellFormed(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (HighBytes(word) != 0) break;
      i += 8;
    }
    if (i >= n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = WellFormedSequenceLength(p + i, n - i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace quorvel::extract::utf8
