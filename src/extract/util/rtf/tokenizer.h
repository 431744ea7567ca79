#pragma once
// Splits RTF into the tokens the converter acts on, one at a time, in a single pass:
//   \word[-]digits[ ]  control word (1-32 ASCII letters, any case; up to 10 digits; one space eaten)
//   \'hh               8-bit escape
//   \c                 escaped non-letter (one character)
//   { or }             brace
//   CR/LF run          line breaks (no text)
//   c                  any other character: one UTF-8 sequence, or one byte where the input is no UTF-8
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel::extract::rtf {

enum class TokenKind { kWord, kHex, kEscaped, kBrace, kLineBreaks, kChar };

struct Token {
  TokenKind kind;
  std::string_view text;  // the word, the escaped character, the brace or the plain character
  std::string_view arg;   // a control word's numeric argument as written (empty when absent)
  std::uint8_t byte = 0;  // an 8-bit escape's value
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view input) : s_(input) {}
  bool done() const { return pos_ >= s_.size(); }
  Token Next();  // only while !done()

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace quorvel::extract::rtf
