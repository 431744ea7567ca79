/*
 * Cuts a format code into sections at its separating semicolons, and a section into the typed
 * pieces that the renderer walks. Both passes step over quotes, escapes and brackets by their own
 * copy of the rules, so a change to one usually needs the same change in the other. The views from
 * Sections point into the caller's code, while pieces own their text.
 */
#include "extract/util/numfmt/pieces.h"

namespace quorvel::extract::numfmt {
namespace {

// ASCII only and independent of the locale, so bytes of UTF-8 characters pass through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// word must be in lower case, and at must not exceed s.size(), or the subtraction wraps.
bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (Lower(s[at + i]) != word[i]) return false;
  return true;
}

// Bytes of the character at s[at] (a stray continuation byte counts as one); none past the end.
std::size_t CharLength(std::string_view s, std::size_t at) {
  if (at >= s.size()) return 0;
  const auto b = static_cast<unsigned char>(s[at]);
  const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // A character cut off by the end of the text is clipped to the bytes that are there.
  return n < s.size() - at ? n : s.size() - at;
}

bool IsDateLetter(char c) {
  c = Lower(c);
  return c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's';
}

bool IsNumberChar(char c) { return c == '0' || c == '#' || c == '?' || c == '.' || c == ',' || c == '%'; }

// The sign is required: an E without one is left to be a literal.
bool IsExponent(std::string_view s, std::size_t at) {
  return (s[at] == 'E' || s[at] == 'e') && at + 1 < s.size() && (s[at + 1] == '+' || s[at + 1] == '-');
}

}  // namespace

std::vector<std::string_view> Sections(std::string_view code) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  bool quoted = false;
  int bracket = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (quoted) {
      if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      // Skips the whole escaped character, so the semicolon in "\;" does not split.
      i += CharLength(code, i + 1);
    } else if (c == '[') {
      ++bracket;
    } else if (c == ']') {
      // Held at zero, so that a stray ']' cannot stop later semicolons from splitting.
      bracket = bracket > 0 ? bracket - 1 : 0;
    } else if (c == ';' && bracket == 0) {
      out.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  // Added even when empty: "" gives one section and "0;" gives two.
  out.push_back(code.substr(start));
  return out;
}

std::vector<Piece> Pieces(std::string_view s) {
  std::vector<Piece> out;
  auto literal = [&](std::string_view t) {
    // Adjacent literals merge into one piece.
    if (!out.empty() && out.back().kind == Piece::kLiteral) {
      out.back().text += t;
    } else {
      out.push_back({Piece::kLiteral, std::string(t)});
    }
  };
  for (std::size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '"') {
      std::size_t end = s.find('"', i + 1);
      // An unclosed quote runs to the end; i then lands past s.size() and the loop stops.
      if (end == std::string_view::npos) end = s.size();
      literal(s.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '\\') {
      const std::size_t n = CharLength(s, i + 1);
      literal(s.substr(i + 1, n));
      i += 1 + n;
    } else if (c == '_' || c == '*') {
      // '_' leaves one space and '*' leaves nothing; both swallow the character after them.
      if (c == '_') literal(" ");
      i += 1 + CharLength(s, i + 1);
    } else if (c == '[') {
      std::size_t end = s.find(']', i);
      if (end == std::string_view::npos) end = s.size();
      std::string inner(s.substr(i + 1, end - i - 1));
      for (char& ch : inner) ch = Lower(ch);
      // Only one repeated letter counts: "[hh]" is elapsed hours, "[Red]" is dropped.
      if (!inner.empty() && inner.find_first_not_of(inner[0]) == std::string::npos &&
          (inner[0] == 'h' || inner[0] == 'm' || inner[0] == 's'))
        out.push_back({Piece::kElapsed, inner});
      i = end + 1;  // colours, conditions and locales show nothing
    } else if (StartsWithNoCase(s, i, "am/pm")) {
      // Matched as a whole, otherwise each m of "am/pm" would be read as a date code.
      out.push_back({Piece::kAmPm, "am/pm"});
      i += 5;
    } else if (StartsWithNoCase(s, i, "a/p")) {
      out.push_back({Piece::kAmPm, "a/p"});
      i += 3;
    } else if (IsDateLetter(c)) {
      std::size_t j = i;
      while (j < s.size() && Lower(s[j]) == Lower(c)) ++j;
      // The run becomes one lower-case piece whose length selects the form, so "MMM" is stored as
      // "mmm".
      out.push_back({Piece::kDate, std::string(j - i, Lower(c))});
      i = j;
    } else if (c == '@') {
      out.push_back({Piece::kText, "@"});
      ++i;
    } else if (IsNumberChar(c) || IsExponent(s, i)) {
      std::size_t j = i;
      while (j < s.size()) {
        if (IsNumberChar(s[j])) {
          ++j;
        } else if (IsExponent(s, j)) {
          // Takes the E and its sign together, which keeps "0.00E+00" in one piece.
          j += 2;
        } else {
          break;
        }
      }
      out.push_back({Piece::kNumber, std::string(s.substr(i, j - i))});
      i = j;
    } else {
      // At least 1 here, so the loop always advances, and a multi-byte character stays whole.
      const std::size_t n = CharLength(s, i);
      literal(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace quorvel::extract::numfmt
