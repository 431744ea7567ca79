#include "extract/util/xls/date_format.h"

#include <fmt/format.h>

#include <cctype>
#include <vector>

namespace quorvel::extract::xls {

namespace {

using Code = DatePattern::Code;
using Token = DatePattern::Token;

bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
  return true;
}

// Length of the UTF-8 sequence that starts with byte b (1 for a stray continuation byte).
std::size_t Utf8Length(unsigned char b) {
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

std::vector<Token> Tokenize(std::string_view f) {
  std::vector<Token> tokens;
  auto literal = [&](std::string_view text) {
    if (tokens.empty() || tokens.back().code != Code::Literal) tokens.push_back({Code::Literal});
    tokens.back().text.append(text);
  };
  std::size_t i = 0;
  while (i < f.size()) {
    char c = f[i];
    char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == ';') break;  // only the first section (positive numbers) counts
    if (c == '"') {
      std::size_t end = f.find('"', i + 1);
      if (end == std::string_view::npos) end = f.size();
      literal(f.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '\\') {
      std::size_t n = i + 1 < f.size() ? Utf8Length(static_cast<unsigned char>(f[i + 1])) : 0;
      literal(f.substr(i + 1, n));
      i += 1 + n;
    } else if (c == '[') {
      std::size_t end = f.find(']', i + 1);
      i = end == std::string_view::npos ? f.size() : end + 1;
    } else if (c == '_' || c == '*') {
      if (c == '_') literal(" ");
      i += 1 + (i + 1 < f.size() ? Utf8Length(static_cast<unsigned char>(f[i + 1])) : 0);
    } else if (StartsWithNoCase(f, i, "am/pm")) {
      tokens.push_back({Code::AmPm});
      i += 5;
    } else if (StartsWithNoCase(f, i, "a/p")) {
      tokens.push_back({Code::AP});
      i += 3;
    } else if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's') {
      std::size_t run = 1;
      while (i + run < f.size() && std::tolower(static_cast<unsigned char>(f[i + run])) == lc) ++run;
      Code code = lc == 'y' ? Code::Year
                  : lc == 'm' ? Code::Month
                  : lc == 'd' ? Code::Day
                  : lc == 'h' ? Code::Hour
                              : Code::Second;
      tokens.push_back({code, run});
      i += run;
    } else {
      std::size_t n = Utf8Length(static_cast<unsigned char>(c));
      literal(f.substr(i, n));
      i += n;
    }
  }
  // "m" and "mm" are minutes right after an hour or right before a second.
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k].code != Code::Month || tokens[k].count > 2) continue;
    auto prev = k;
    while (prev > 0 && tokens[prev - 1].code == Code::Literal) --prev;
    auto next = k + 1;
    while (next < tokens.size() && tokens[next].code == Code::Literal) ++next;
    bool after_hour = prev > 0 && tokens[prev - 1].code == Code::Hour;
    bool before_second = next < tokens.size() && tokens[next].code == Code::Second;
    if (after_hour || before_second) tokens[k].code = Code::Minute;
  }
  return tokens;
}

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

std::string Number(int value, std::size_t count) {
  return count >= 2 ? fmt::format("{:02}", value) : fmt::format("{}", value);
}

}  // namespace

bool IsBuiltInDateFormat(std::uint16_t format) {
  return (format >= 14 && format <= 17) || format == 22 || (format >= 27 && format <= 36) ||
         (format >= 50 && format <= 58);
}

DatePattern::DatePattern(std::string_view format) : tokens_(Tokenize(format)) {
  for (const Token& tok : tokens_) twelve_hour_ |= tok.code == Code::AmPm || tok.code == Code::AP;
}

bool DatePattern::HasDateCodes() const {
  for (const Token& t : tokens_)
    if (t.code != Code::Literal && t.code != Code::AmPm && t.code != Code::AP) return true;
  return false;
}

std::string DatePattern::Format(const CivilTime& t) const {
  std::string out;
  for (const Token& tok : tokens_) {
    switch (tok.code) {
      case Code::Literal:
        out += tok.text;
        break;
      case Code::Year:
        out += tok.count <= 2 ? fmt::format("{:02}", t.year % 100) : fmt::format("{:04}", t.year);
        break;
      case Code::Month:
        if (tok.count <= 2)
          out += Number(t.month, tok.count);
        else if (tok.count == 3)
          out += std::string_view(kMonths[t.month - 1]).substr(0, 3);
        else if (tok.count == 4)
          out += kMonths[t.month - 1];
        else
          out += kMonths[t.month - 1][0];
        break;
      case Code::Day:
        if (tok.count <= 2)
          out += Number(t.day, tok.count);
        else if (tok.count == 3)
          out += std::string_view(kWeekdays[t.weekday]).substr(0, 3);
        else
          out += kWeekdays[t.weekday];
        break;
      case Code::Hour: {
        int h = twelve_hour_ ? (t.hour % 12 == 0 ? 12 : t.hour % 12) : t.hour;
        out += Number(h, tok.count);
        break;
      }
      case Code::Minute:
        out += Number(t.minute, tok.count);
        break;
      case Code::Second:
        out += Number(t.second, tok.count);
        break;
      case Code::AmPm:
        out += t.hour < 12 ? "AM" : "PM";
        break;
      case Code::AP:
        out += t.hour < 12 ? "A" : "P";
        break;
    }
  }
  return out;
}

bool HasDateCodes(std::string_view format) { return DatePattern(format).HasDateCodes(); }

std::string FormatDate(std::string_view format, const CivilTime& t) {
  return DatePattern(format).Format(t);
}

}  // namespace quorvel::extract::xls
