/*
 * Decodes one character and gives its folded form, kind and end offset. DecodeAt tries the cheap
 * ways first: a table built at compile time for ASCII, range tests for common CJK blocks, then
 * ICU's property lookups.
 */
#include "sqlite-simple/text_chars.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>

namespace quorvel::sqlite_simple {
namespace {

struct AsciiTables {
  std::array<char32_t, 128> folded{};
  std::array<CharKind, 128> kind{};
};

constexpr AsciiTables MakeAsciiTables() {
  AsciiTables t;
  for (int c = 0; c < 128; ++c) {
    bool upper = c >= 'A' && c <= 'Z';
    bool alnum = upper || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    t.folded[c] = static_cast<char32_t>(upper ? c + ('a' - 'A') : c);
    t.kind[c] = alnum ? CharKind::kWord : CharKind::kSkip;
  }
  return t;
}

constexpr AsciiTables kAscii = MakeAsciiTables();

TextChar Ascii(int c, int next) { return {kAscii.folded[c], kAscii.kind[c], next, true}; }

// The common blocks are decided without a property lookup; this is the hot path for Chinese text.
bool IsCommonSingle(UChar32 c) {
  // The katakana range ends before U+30FB, the middle dot, which KindOf sorts as punctuation.
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA);
}

bool IsCjkLetter(UChar32 c) {
  // uscript_hasScript also honours script extensions, so the long-vowel mark U+30FC counts as kana
  // although its own script is Common.
  return u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC) || uscript_hasScript(c, USCRIPT_HIRAGANA) ||
         uscript_hasScript(c, USCRIPT_KATAKANA) || uscript_hasScript(c, USCRIPT_HANGUL);
}

CharKind KindOf(UChar32 c) {
  if (IsCommonSingle(c)) return CharKind::kSingle;
  std::uint32_t category = U_GET_GC_MASK(c);
  if (category & (U_GC_L_MASK | U_GC_N_MASK)) return IsCjkLetter(c) ? CharKind::kSingle : CharKind::kWord;
  if (category & U_GC_M_MASK) return CharKind::kMark;
  return CharKind::kSkip;
}

}  // namespace

TextChar DecodeAt(const char* text, int size, int pos) {
  auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return Ascii(lead, pos + 1);
  std::int32_t next = pos;
  UChar32 c = 0;
  // Moves next forward even over an ill-formed sequence, so a caller's loop always advances; c is
  // then negative.
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text), next, size, c);
  if (c < 0) return {0, CharKind::kSkip, next, false};
  // U+FF21 minus 0xFEE0 is 0x41, "A", which the table folds to "a".
  if (c >= 0xFF01 && c <= 0xFF5E) return Ascii(c - 0xFEE0, next);
  if (IsCommonSingle(c)) return {static_cast<char32_t>(c), CharKind::kSingle, next, true};
  // Simple case folding maps one character to one, so folding never changes a word's character
  // count.
  return {static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT)), KindOf(c), next, true};
}

}  // namespace quorvel::sqlite_simple
