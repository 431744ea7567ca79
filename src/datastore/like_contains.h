#pragma once
// A term prepared for testing many texts with exactly the answer of
//   text LIKE '%' || EscapeLike(term) || '%' ESCAPE '\'
// (LIKE as every connection has it: case-insensitive for ASCII letters only), mostly without
// reading the text the way LIKE does.
//
// LIKE reads pattern and text as C strings (up to the first NUL) and decodes UTF-8 leniently:
// a lead byte takes in every 10xxxxxx byte after it; a stray continuation byte reads as a
// character of its own (U+0080..U+00BF); a value below 0x80 (an overlong ASCII form), a
// surrogate, U+FFFE and U+FFFF read as U+FFFD. It folds ASCII letters only. Hence:
// - a term of ASCII characters other than NUL is found where its folded bytes occur in the
//   folded text before its first NUL: an ASCII byte is a character of its own wherever it
//   stands, and no other byte sequence reads as an ASCII character;
// - a well-formed UTF-8 term without NUL, U+FFFD, U+FFFE or U+FFFF is found the same way when
//   the text before its first NUL is well-formed UTF-8: then every character reads as itself
//   (U+FFFE and U+FFFF of the text as U+FFFD, which the term lacks), and bytes that equal a
//   well-formed term start and end on character boundaries;
// - in every other case SQLite's own LIKE (sqlite3_strlike) answers.
// LIKE's limit on the pattern length is not applied: callers that need its error use LIKE.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::datastore {

// "%", "_" and "\" escaped with "\" for LIKE ... ESCAPE '\'.
std::string EscapeLike(std::string_view text);

class LikeContains {
 public:
  explicit LikeContains(std::string_view term);

  // Whether the text holds the term as LIKE finds it. text[bytes] must be a NUL, as it is in
  // SQLite's texts and std::string.
  bool In(const char* text, std::size_t bytes) const;

 private:
  enum class Way {
    kFoldedBytes,               // ASCII term: bytes of the folded text
    kFoldedBytesIfWellFormed,   // other well-formed term: bytes when the text is well-formed
    kLike,                      // the term itself reads otherwise than its bytes
  };

  bool FoldedBytesHold(std::string_view text) const;
  bool AnchoredHold(std::string_view text) const;
  bool ShiftedHold(std::string_view text) const;
  bool FoldedEqualAt(const char* at) const;

  Way way_;
  std::string folded_;                  // the term with ASCII letters in lower case
  // A byte of the term that folding leaves alone (no ASCII letter), preferably not a space: the
  // text is searched for it with memchr, many bytes at a time. npos when every byte is a letter.
  std::size_t anchor_ = std::string::npos;
  std::array<std::size_t, 256> shift_;  // else: how far the term may move on, by the folded byte under its end
  std::string pattern_;                 // "%" + EscapeLike(term) + "%"
};

}  // namespace quorvel::datastore
