#pragma once
// One character of tokenizer input: decoded from UTF-8 (bad bytes are reported, never read past
// the end), folded for matching and sorted into the kinds the tokenizer cares about.
#include <string>

namespace quorvel::sqlite_simple {

enum class CharKind : unsigned char {
  kSkip,    // punctuation, symbols, spaces, controls and undecodable bytes: never part of a token
  kWord,    // letters and digits of alphabetic scripts: runs of them make one word
  kMark,    // combining marks: continue a word, dropped anywhere else
  kSingle,  // CJK ideographs, kana and hangul: one token each
};

struct TextChar {
  char32_t folded = 0;  // case-folded; full-width ASCII forms mapped to their ASCII twins
  CharKind kind = CharKind::kSkip;
  int next = 0;         // byte offset just past this character (or past the bad bytes)
  bool valid = false;   // false for an ill-formed UTF-8 sequence
};

// Decodes the character that starts at text[pos]; requires 0 <= pos < size.
TextChar DecodeAt(const char* text, int size, int pos);

}  // namespace quorvel::sqlite_simple
