/*
 * Cuts the input into tokens by the character at the cursor and, after a backslash, the one behind
 * it. Each call of Next moves the cursor by at least one byte, so a loop until done() ends. Tokens
 * hold views into the input, which must outlive them. Malformed input raises no error: it comes
 * out as escaped or plain characters.
 */
#include "extract/util/rtf/tokenizer.h"

namespace quorvel::extract::rtf {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the character at s[pos]: a valid UTF-8 sequence, else one byte.
std::size_t CharLength(std::string_view s, std::size_t pos) {
  auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[pos + i]); };
  // The bound is tested before the byte is read, so a sequence cut by the input's end counts as
  // one byte.
  auto cont = [&](std::size_t i) { return pos + i < s.size() && (b(i) & 0xC0) == 0x80; };
  std::uint8_t c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF && cont(1)) return 2;
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F)) return 1;  // overlong, surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    // F0 followed by 80-8F is overlong; F4 followed by 90 or more lies past U+10FFFF.
    if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) > 0x8F)) return 1;
    return 4;
  }
  return 1;
}

}  // namespace

Token Tokenizer::Next() {
  const std::size_t n = s_.size();
  const std::size_t start = pos_;
  char c = s_[pos_];
  // A backslash that is the last byte skips this branch and comes out as a plain character.
  if (c == '\\' && pos_ + 1 < n) {
    char d = s_[pos_ + 1];
    if (IsLetter(d)) {
      std::size_t p = pos_ + 1;
      while (p < n && p - (pos_ + 1) < 32 && IsLetter(s_[p])) ++p;
      Token t{TokenKind::kWord, s_.substr(pos_ + 1, p - pos_ - 1), {}};
      std::size_t arg_start = p;
      if (p < n && s_[p] == '-' && p + 1 < n && IsDigit(s_[p + 1])) ++p;
      std::size_t digits_start = p;
      while (p < n && p - digits_start < 10 && IsDigit(s_[p])) ++p;
      if (p > digits_start) {
        t.arg = s_.substr(arg_start, p - arg_start);
      } else {
        p = arg_start;  // a lone '-' is no argument
      }
      if (p < n && s_[p] == ' ') ++p;
      pos_ = p;
      return t;
    }
    // Without two hex digits, as in "\'zz", the apostrophe becomes an escaped character and "zz"
    // plain ones.
    if (d == '\'' && pos_ + 3 < n && HexValue(s_[pos_ + 2]) >= 0 && HexValue(s_[pos_ + 3]) >= 0) {
      Token t{TokenKind::kHex, s_.substr(pos_, 4), {}};
      t.byte = static_cast<std::uint8_t>(HexValue(s_[pos_ + 2]) * 16 + HexValue(s_[pos_ + 3]));
      pos_ += 4;
      return t;
    }
    std::size_t len = CharLength(s_, pos_ + 1);
    pos_ += 1 + len;
    return Token{TokenKind::kEscaped, s_.substr(start + 1, len), {}};
  }
  if (c == '{' || c == '}') {
    ++pos_;
    return Token{TokenKind::kBrace, s_.substr(start, 1), {}};
  }
  if (c == '\r' || c == '\n') {
    while (pos_ < n && (s_[pos_] == '\r' || s_[pos_] == '\n')) ++pos_;
    return Token{TokenKind::kLineBreaks, s_.substr(start, pos_ - start), {}};
  }
  std::size_t len = CharLength(s_, pos_);
  pos_ += len;
  return Token{TokenKind::kChar, s_.substr(start, len), {}};
}

}  // namespace quorvel::extract::rtf
