/*
 * Decodes the text watchd is given, escapes the paths it writes and tests paths against the
 * settings. The functions share no state and signal no errors: decoding stops at, or keeps
 * unchanged, what it cannot read. SplitCommaList trims and unescapes each piece only after
 * splitting, so an escaped comma stays inside its piece.
 */
#include "text.h"

#include <limits>

namespace watchd {
namespace {

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Written out because std::isspace depends on the locale and is undefined for negative char
// values, which UTF-8 bytes can be.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::string Base64Decode(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const int v = Base64Value(c);
    if (v < 0) break;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out += static_cast<char>((bits >> 16) & 0xFF);
      out += static_cast<char>((bits >> 8) & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  if (count == 2) {
    // Two characters carry 12 bits, the low 4 unused: "QQ" gives 16 and 16, so bits is 1040, and
    // 1040 >> 4 is 65, "A".
    out += static_cast<char>((bits >> 4) & 0xFF);
  } else if (count == 3) {
    // Three characters carry 18 bits: two bytes, then 2 unused bits.
    out += static_cast<char>((bits >> 10) & 0xFF);
    out += static_cast<char>((bits >> 2) & 0xFF);
  }
  return out;
}

std::string_view TrimWhitespace(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

void SplitCommaList(std::string_view text, std::vector<std::string>& list) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view piece = TrimWhitespace(text.substr(start, comma - start));
    // Unescaping after the trim keeps an escaped blank: a piece ending in "%20" ends in a space.
    if (!piece.empty()) list.push_back(UnescapeField(piece));
    start = comma + 1;
  }
}

std::string NormalizeDirPath(std::string path) {
  if (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

std::string FileExtension(std::string_view path) {
  // The search covers folder names too: "/a.b/c" gives "b/c".
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "";
  return std::string(TrimWhitespace(path.substr(dot + 1)));
}

bool IsExcludedPath(std::string_view path, const std::vector<std::string>& excluded) {
  for (const std::string& folder : excluded) {
    // An excluded "/" is normalised to an empty string, which would otherwise match every absolute
    // path.
    if (folder.empty()) continue;
    if (path.substr(0, folder.size()) != folder) continue;
    // The size test comes first, so the index is in range when it is read.
    if (path.size() == folder.size() || path[folder.size()] == '/') return true;
  }
  return false;
}

std::string EscapeField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // Escaping "%" itself keeps the way back exact: a name holding "%2C" is written as "%252C".
      case '%': out += "%25"; break;
      case ',': out += "%2C"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UnescapeField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      // Skipping both digits means a decoded "%" is not read again: "%252C" becomes "%2C", not a
      // comma.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::int64_t LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  // The sign is consumed even when no digit follows, so "-" alone gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t kCap = std::numeric_limits<std::int32_t>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kCap) value = kCap;  // beyond any useful interval; keeps the sum from overflowing
  }
  return negative ? -value : value;
}

}  // namespace watchd
