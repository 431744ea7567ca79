/*
 * Parses the header from left to right. The helpers take the view by reference and cut off what
 * they have read, so the view itself is the position. Keys are compared in lower case, values keep
 * their case, and unknown parameters are read and dropped. When a parameter is repeated, the last
 * one counts.
 */
#include "server/lan/controller/form_disposition.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quorvel::server::lan::controller {
namespace {

// strchr also matches the terminating null, hence the separate test for it.
bool IsTSpecial(char c) { return std::strchr("()<>@,;:\\\"/[]?=", c) != nullptr && c != '\0'; }

void SkipBlanks(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// A token: up to a blank, ";" or "=".
std::string_view Token(std::string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] != ';' && s[n] != '=' && s[n] != ' ' && s[n] != '\t') ++n;
  const std::string_view token = s.substr(0, n);
  s.remove_prefix(n);
  return token;
}

// Leaves the view just after the closing quote. An unquoted value may be empty, as in "name=;".
std::optional<std::string> Value(std::string_view& s) {
  if (s.empty() || s.front() != '"') return std::string(Token(s));
  std::string out;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    // In "a\"b" the backslash goes and the quote stays in the value; in "..\report.doc" it is
    // kept, because "r" is not special.
    if (c == '\\' && i + 1 < s.size() && IsTSpecial(s[i + 1])) ++i;
    out += s[i];
  }
  return std::nullopt;  // no closing quote
}

}  // namespace

std::optional<FormDisposition> ParseFormDisposition(std::string_view header) {
  SkipBlanks(header);
  if (Lower(Token(header)) != "form-data") return std::nullopt;
  FormDisposition out;
  for (;;) {
    SkipBlanks(header);
    if (header.empty()) return out;
    if (header.front() != ';') return std::nullopt;
    header.remove_prefix(1);
    SkipBlanks(header);
    // A trailing ";" is accepted.
    if (header.empty()) return out;
    const std::string key = Lower(Token(header));
    SkipBlanks(header);
    // A parameter without "=" makes the whole header unreadable.
    if (header.empty() || header.front() != '=') return std::nullopt;
    header.remove_prefix(1);
    SkipBlanks(header);
    std::optional<std::string> value = Value(header);
    if (!value) return std::nullopt;
    if (key == "name") out.name = std::move(*value);
    else if (key == "filename") out.filename = std::move(*value);
  }
}

}  // namespace quorvel::server::lan::controller
