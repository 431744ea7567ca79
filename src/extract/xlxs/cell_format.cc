#include "extract/xlxs/cell_format.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::extract::xlxs {
namespace {

constexpr double kMaxSerial = 2958466.0;  // 10000-01-01: the last day a sheet can show

std::string General(double v) {
  std::string s = fmt::format("{:.15g}", v);
  return s == "-0" ? "0" : s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Splits a code into sections at ';' outside quotes, escapes and brackets.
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
      ++i;
    } else if (c == '[') {
      ++bracket;
    } else if (c == ']') {
      bracket = bracket > 0 ? bracket - 1 : 0;
    } else if (c == ';' && bracket == 0) {
      out.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(code.substr(start));
  return out;
}

// One piece of a format section.
struct Piece {
  enum Kind { kLiteral, kDate, kElapsed, kAmPm, kNumber, kText } kind;
  std::string text;  // literal text, or the lower-cased date/number token
};

bool IsDateLetter(char c) {
  c = Lower(c);
  return c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's';
}

bool IsNumberChar(char c) { return c == '0' || c == '#' || c == '?' || c == '.' || c == ',' || c == '%'; }

std::vector<Piece> Pieces(std::string_view s) {
  std::vector<Piece> out;
  auto literal = [&](std::string_view t) {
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
      if (end == std::string_view::npos) end = s.size();
      literal(s.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '\\') {
      if (i + 1 < s.size()) literal(s.substr(i + 1, 1));
      i += 2;
    } else if (c == '_') {
      literal(" ");
      i += 2;
    } else if (c == '*') {
      i += 2;
    } else if (c == '[') {
      std::size_t end = s.find(']', i);
      if (end == std::string_view::npos) end = s.size();
      std::string inner(s.substr(i + 1, end - i - 1));
      for (char& ch : inner) ch = Lower(ch);
      if (!inner.empty() && inner.find_first_not_of(inner[0]) == std::string::npos &&
          (inner[0] == 'h' || inner[0] == 'm' || inner[0] == 's'))
        out.push_back({Piece::kElapsed, inner});
      i = end + 1;  // colours, conditions and locales show nothing
    } else if (s.substr(i, 5) == "AM/PM" || s.substr(i, 5) == "am/pm") {
      out.push_back({Piece::kAmPm, "am/pm"});
      i += 5;
    } else if (s.substr(i, 3) == "A/P" || s.substr(i, 3) == "a/p") {
      out.push_back({Piece::kAmPm, "a/p"});
      i += 3;
    } else if (IsDateLetter(c)) {
      std::size_t j = i;
      while (j < s.size() && Lower(s[j]) == Lower(c)) ++j;
      std::string tok(j - i, Lower(c));
      out.push_back({Piece::kDate, tok});
      i = j;
    } else if (c == '@') {
      out.push_back({Piece::kText, "@"});
      ++i;
    } else if (IsNumberChar(c) || ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-'))) {
      std::size_t j = i;
      while (j < s.size()) {
        if (IsNumberChar(s[j])) {
          ++j;
        } else if ((s[j] == 'E' || s[j] == 'e') && j + 1 < s.size() && (s[j + 1] == '+' || s[j + 1] == '-')) {
          j += 2;
        } else {
          break;
        }
      }
      out.push_back({Piece::kNumber, std::string(s.substr(i, j - i))});
      i = j;
    } else {
      literal(s.substr(i, 1));
      ++i;
    }
  }
  return out;
}

bool IsDateFormat(const std::vector<Piece>& pieces) {
  for (const auto& p : pieces)
    if (p.kind == Piece::kDate || p.kind == Piece::kElapsed) return true;
  return false;
}

std::string WithThousands(std::string digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[i];
    int left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

// Renders one run of number placeholders such as "#,##0.00", "0%" or "0.00E+00".
std::string RenderNumber(double v, const std::string& tok) {
  std::string body = tok;
  std::size_t e = body.find_first_of("Ee");
  std::string exponent = e == std::string::npos ? "" : body.substr(e);
  if (e != std::string::npos) body = body.substr(0, e);
  std::size_t percents = 0;
  for (char c : tok)
    if (c == '%') ++percents;
  for (std::size_t i = 0; i < percents && std::isfinite(v); ++i) v *= 100;
  std::size_t dot = body.find('.');
  int decimals = 0;
  if (dot != std::string::npos)
    for (std::size_t i = dot + 1; i < body.size(); ++i)
      if (body[i] == '0' || body[i] == '#' || body[i] == '?') ++decimals;
  std::string integer_part = body.substr(0, dot);
  bool thousands = integer_part.find(',') != std::string::npos && integer_part.back() != ',';
  std::string out;
  if (!exponent.empty()) {
    out = fmt::format("{:.{}E}", v, decimals);  // e.g. 1.23E+04
  } else {
    std::string fixed = fmt::format("{:.{}f}", std::fabs(v), decimals);
    std::string whole = fixed.substr(0, fixed.find('.'));
    std::string frac = decimals > 0 ? fixed.substr(fixed.find('.')) : "";
    if (integer_part.find('0') == std::string::npos && whole == "0") whole = "";
    if (thousands) whole = WithThousands(whole);
    bool negative = v < 0 && fixed.find_first_not_of("0.") != std::string::npos;
    out = (negative ? "-" : "") + whole + frac;
  }
  return out + std::string(percents, '%');
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

struct DateParts {
  int year, month, day, weekday;  // weekday 0 = Sunday
  std::int64_t day_number;        // whole days of the serial
  int hour, minute, second;
  double fraction;  // of the second
};

// Rounds to the shown precision of the seconds first: whole seconds, or fraction_digits decimals.
DateParts Split(double serial, bool date1904, int fraction_digits) {
  using namespace std::chrono;
  double scale = std::pow(10.0, fraction_digits);
  double seconds = std::round(serial * 86400.0 * scale) / scale;
  double whole_seconds = std::floor(seconds);
  auto total = static_cast<std::int64_t>(whole_seconds);
  DateParts p{};
  p.fraction = seconds - whole_seconds;
  p.day_number = total / 86400;
  std::int64_t rest = total % 86400;
  p.hour = static_cast<int>(rest / 3600);
  p.minute = static_cast<int>(rest / 60 % 60);
  p.second = static_cast<int>(rest % 60);
  sys_days day;
  if (date1904) {
    day = sys_days(year{1904} / January / 1) + days(p.day_number);
  } else if (p.day_number == 60) {  // the 29th of February 1900 that the 1900 date system counts
    p.year = 1900, p.month = 2, p.day = 29, p.weekday = 3;
    return p;
  } else if (p.day_number < 60) {
    day = sys_days(year{1899} / December / 31) + days(p.day_number);
  } else {
    day = sys_days(year{1899} / December / 30) + days(p.day_number);
  }
  year_month_day ymd(day);
  p.year = static_cast<int>(ymd.year());
  p.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  p.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  p.weekday = static_cast<int>(weekday(day).c_encoding());
  return p;
}

std::string RenderDate(double v, const std::vector<Piece>& pieces, bool date1904) {
  bool twelve_hour = false;
  int fraction_digits = 0;
  for (const auto& p : pieces) {
    if (p.kind == Piece::kAmPm) twelve_hour = true;
    if (p.kind == Piece::kNumber && p.text.rfind(".0", 0) == 0)
      fraction_digits = static_cast<int>(std::min<std::size_t>(p.text.size() - 1, 3));
  }
  DateParts d = Split(v, date1904, fraction_digits);
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    const std::string& t = p.text;
    switch (p.kind) {
      case Piece::kLiteral:
        out += t;
        break;
      case Piece::kText:
        out += General(v);
        break;
      case Piece::kAmPm:
        out += t == "am/pm" ? (d.hour < 12 ? "AM" : "PM") : (d.hour < 12 ? "A" : "P");
        break;
      case Piece::kElapsed: {
        std::int64_t secs = d.day_number * 86400 + d.hour * 3600 + d.minute * 60 + d.second;
        std::int64_t value = t[0] == 'h' ? secs / 3600 : t[0] == 'm' ? secs / 60 : secs;
        out += fmt::format("{:0{}d}", value, t.size());
        break;
      }
      case Piece::kNumber:
        if (t.rfind(".0", 0) == 0) {
          std::string digits = fmt::format("{:.{}f}", d.fraction, std::min<std::size_t>(t.size() - 1, 3));
          out += digits.substr(digits.find('.'));
        } else {
          out += t;
        }
        break;
      case Piece::kDate: {
        char c = t[0];
        std::size_t n = t.size();
        if (c == 'y') {
          out += n <= 2 ? fmt::format("{:02d}", d.year % 100) : fmt::format("{:04d}", d.year);
        } else if (c == 'd') {
          if (n <= 2) out += fmt::format("{:0{}d}", d.day, n);
          else out += n == 3 ? std::string(kDays[d.weekday]).substr(0, 3) : kDays[d.weekday];
        } else if (c == 'h') {
          int h = twelve_hour ? (d.hour % 12 == 0 ? 12 : d.hour % 12) : d.hour;
          out += fmt::format("{:0{}d}", h, std::min<std::size_t>(n, 2));
        } else if (c == 's') {
          out += fmt::format("{:0{}d}", d.second, std::min<std::size_t>(n, 2));
        } else {  // m: minutes right after an hour or right before seconds, else the month
          bool minutes = false;
          for (std::size_t j = i; j-- > 0;) {
            if (pieces[j].kind == Piece::kLiteral) continue;
            minutes = pieces[j].kind == Piece::kDate && pieces[j].text[0] == 'h';
            break;
          }
          for (std::size_t j = i + 1; !minutes && j < pieces.size(); ++j) {
            if (pieces[j].kind == Piece::kLiteral) continue;
            minutes = pieces[j].kind == Piece::kDate && pieces[j].text[0] == 's';
            break;
          }
          if (minutes) {
            out += fmt::format("{:0{}d}", d.minute, std::min<std::size_t>(n, 2));
          } else if (n <= 2) {
            out += fmt::format("{:0{}d}", d.month, n);
          } else {
            std::string name = kMonths[d.month - 1];
            out += n == 3 ? name.substr(0, 3) : n == 4 ? name : name.substr(0, 1);
          }
        }
        break;
      }
    }
  }
  return out;
}

std::string RenderNumberSection(double v, const std::vector<Piece>& pieces) {
  std::string out;
  bool rendered = false;
  for (const auto& p : pieces) {
    if (p.kind == Piece::kLiteral) {
      out += p.text;
    } else if (p.kind == Piece::kNumber && !rendered) {
      out += RenderNumber(v, p.text);
      rendered = true;
    } else if (p.kind == Piece::kText) {
      out += General(v);
      rendered = true;
    }
  }
  return rendered ? out : out + General(v);
}

}  // namespace

std::string_view BuiltinFormatCode(int id) {
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 14: return "yyyy-mm-dd";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "yyyy-mm-dd h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;(#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;(#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default:
      // East Asian built-in dates and times
      if ((id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 58)) return "yyyy-mm-dd";
      if (id >= 32 && id <= 35) return "h:mm:ss";
      return "";
  }
}

std::string FormatNumber(std::string_view raw, std::string_view code, bool date1904) {
  double v = 0;
  auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), v);
  if (ec != std::errc() || end != raw.data() + raw.size() || !std::isfinite(v)) return std::string(raw);
  std::string lower(code);
  for (char& c : lower) c = Lower(c);
  if (code.empty() || lower == "general") return General(v);

  auto sections = Sections(code);
  std::string_view section = sections[0];
  double shown = v;
  if (v < 0 && sections.size() >= 2) {
    section = sections[1];
    shown = -v;  // the section writes its own sign
  } else if (v == 0 && sections.size() >= 3) {
    section = sections[2];
  }
  auto pieces = Pieces(section);
  if (IsDateFormat(pieces)) {
    if (v < 0 || v >= kMaxSerial) return General(v);
    return RenderDate(v, pieces, date1904);
  }
  return RenderNumberSection(shown, pieces);
}

}  // namespace quorvel::extract::xlxs
