#include "extract/convert/fix_utf.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <bitset>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "extract/util/utf8/well_formed.h"

namespace quorvel::extract::convert {
namespace {

bool IsWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool IsSymbol(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_MATH_SYMBOL: case U_CURRENCY_SYMBOL: case U_MODIFIER_SYMBOL: case U_OTHER_SYMBOL:
      return true;
    default:
      return false;
  }
}

bool IsControl(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool KeptAsIs(char32_t c) {
  const auto kept = fixUtf(c);
  return kept && *kept == c;
}

// Which characters of the Basic Multilingual Plane the clean-up keeps unchanged, worked out once
// from fixUtf: one bit test instead of its tests and the character-type look-up, for the letters
// and punctuation of every script.
const std::bitset<0x10000>& KeptAsIsInBmp() {
  static const std::bitset<0x10000> table = [] {
    std::bitset<0x10000> kept;
    for (char32_t c = 0; c < 0x10000; ++c) kept[c] = KeptAsIs(c);
    return kept;
  }();
  return table;
}

// Whether all eight bytes of a word are printable ASCII (0x20 to 0x7E).
bool AllPrintableAscii(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const bool below_space = ((word - 0x20 * kOnes) & ~word & kHigh) != 0;
  const std::uint64_t del = word ^ (0x7F * kOnes);
  const bool has_del = ((del - kOnes) & ~del & kHigh) != 0;
  return (word & kHigh) == 0 && !below_space && !has_del;
}

}  // namespace

std::optional<char32_t> fixUtf(char32_t c) {
  // Line ends become spaces too: dropped, they would glue the last word of a line to the first
  // of the next into one word that no search finds.
  if (IsWhiteSpace(c)) return U' ';
  if (c >= 0x80 && IsSymbol(c)) return std::nullopt;
  if (IsControl(c)) return std::nullopt;
  return c;
}

namespace {

// Cleans text[0, length) into dst, which may be text itself: the clean-up never lengthens a
// character (fixUtf keeps it, drops it or makes it a space), so no byte is overwritten before it
// is read. Returns the length written. well_formed: the text is known to be well-formed UTF-8, so
// characters are read without checks.
template <bool well_formed>
std::size_t CleanInto(const char* text, std::size_t length, char* dst) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text);
  const std::bitset<0x10000>& kept_in_bmp = KeptAsIsInBmp();
  std::size_t written = 0;
  // Characters the clean-up keeps unchanged are moved a run at a time, when a character is
  // dropped or changed or at the end (and only once something before them was): most text is
  // one long run.
  const auto keep = [&](std::size_t from, std::size_t to) {
    if (dst + written != text + from) std::memmove(dst + written, text + from, to - from);
    written += to - from;
  };
  std::size_t run = 0;  // start of the kept bytes not yet moved
  std::size_t i = 0;
  while (i < length) {
    if (s[i] >= 0x20 && s[i] < 0x7F) {  // printable ASCII is always kept
      ++i;
      for (std::uint64_t word; i + 8 <= length && (std::memcpy(&word, s + i, 8), AllPrintableAscii(word));) i += 8;
      continue;
    }
    const std::size_t start = i;
    UChar32 c = 0;
    if constexpr (well_formed) {
      U8_NEXT_UNSAFE(s, i, c);  // no checks left to make
    } else {
      U8_NEXT(s, i, length, c);
    }
    // A well-formed sequence is the one encoding of its character, so a kept character's bytes
    // are its UTF-8.
    if (c >= 0 && c < 0x10000 && kept_in_bmp[static_cast<std::size_t>(c)]) continue;
    const auto kept = c < 0 ? std::nullopt : fixUtf(static_cast<char32_t>(c));
    if (kept && *kept == static_cast<char32_t>(c)) continue;
    keep(run, start);
    run = i;
    // The bytes of an ill-formed sequence, and dropped characters, leave nothing.
    if (kept) {
      char utf8[U8_MAX_LENGTH];
      std::int32_t n = 0;
      U8_APPEND_UNSAFE(utf8, n, static_cast<UChar32>(*kept));
      if (static_cast<std::size_t>(n) > i - start) throw std::logic_error("the clean-up would lengthen a character");
      std::memcpy(dst + written, utf8, static_cast<std::size_t>(n));
      written += static_cast<std::size_t>(n);
    }
  }
  keep(run, length);
  return written;
}

}  // namespace

void CleanTextInPlace(std::string& text) {
  // Extracted text is nearly always well-formed (converters write UTF-8): one fast check spares
  // the checks of every character.
  const std::size_t length = utf8::IsWellFormed(text) ? CleanInto<true>(text.data(), text.size(), text.data())
                                                      : CleanInto<false>(text.data(), text.size(), text.data());
  text.resize(length);
}

std::string CleanText(std::string_view text) {
  std::string out(text);
  CleanTextInPlace(out);
  return out;
}

}  // namespace quorvel::extract::convert
