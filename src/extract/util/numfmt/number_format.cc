/*
 * Renders a number as text under a format code. The constructor cuts the code into sections of
 * pieces once; Format then picks a section by the value's sign and sends it down the date path,
 * which first turns the serial into a Moment, or down the number path. FormatMoment enters the
 * date path directly with a Moment that is already made. General is the fallback for values a date
 * section cannot show. Formatting only reads the stored sections, so calls do not depend on each
 * other.
 */
#include "extract/util/numfmt/number_format.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quorvel::extract::numfmt {
namespace {

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool IsDateSection(const std::vector<Piece>& pieces) {
  for (const auto& p : pieces)
    if (p.kind == Piece::kDate || p.kind == Piece::kElapsed) return true;
  return false;
}

// The dot must come first: ".00" after the seconds is a fraction, while "0.00" is not.
bool IsFraction(const Piece& p) { return p.kind == Piece::kNumber && p.text.rfind(".0", 0) == 0; }

// Decimals of the seconds the section shows (".0" to ".000").
int FractionDigits(const std::vector<Piece>& pieces) {
  int digits = 0;
  // ".00" has three characters and so gives 2; the last fraction piece decides. The 0 left when
  // there is none makes MomentOfSerial round to whole seconds.
  for (const auto& p : pieces)
    if (IsFraction(p)) digits = static_cast<int>(std::min<std::size_t>(p.text.size() - 1, 3));
  return digits;
}

// Expects bare digits, so the caller adds the sign and the decimals afterwards.
std::string WithThousands(const std::string& digits) {
  std::string out;
  const int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[i];
    // Counts the digits still to come: in "1234567" six are left after the 1 and three after the
    // 4, which gives "1,234,567".
    const int left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

// One run of number placeholders such as "#,##0.00", "0%" or "0.00E+00".
std::string RenderNumber(double v, const std::string& tok) {
  std::string body = tok;
  const std::size_t e = body.find_first_of("Ee");
  const std::string exponent = e == std::string::npos ? "" : body.substr(e);
  if (e != std::string::npos) body = body.substr(0, e);
  const auto percents = static_cast<std::size_t>(std::count(tok.begin(), tok.end(), '%'));
  // Each percent sign scales by 100, so 0.5 under "0%" becomes 50; the signs themselves are put
  // back at the end.
  for (std::size_t i = 0; i < percents && std::isfinite(v); ++i) v *= 100;
  const std::size_t dot = body.find('.');
  int decimals = 0;
  if (dot != std::string::npos)
    for (std::size_t i = dot + 1; i < body.size(); ++i)
      if (body[i] == '0' || body[i] == '#' || body[i] == '?') ++decimals;
  const std::string integer_part = body.substr(0, dot);
  // back() is reached only once a comma was found, so it is never called on the empty integer part
  // of ".00".
  const bool thousands = integer_part.find(',') != std::string::npos && integer_part.back() != ',';
  std::string out;
  if (!exponent.empty()) {
    // The exponent in the token only selects this branch; fmt writes the sign of v and the
    // exponent digits itself.
    out = fmt::format("{:.{}E}", v, decimals);  // e.g. 1.23E+04
  } else {
    // Formatted without its sign, so that grouping sees digits only and the minus can be decided
    // after rounding.
    const std::string fixed = fmt::format("{:.{}f}", std::fabs(v), decimals);
    std::string whole = fixed.substr(0, fixed.find('.'));
    const std::string frac = decimals > 0 ? fixed.substr(fixed.find('.')) : "";
    // Without a '0' before the dot a zero integer part is dropped: 0.5 under "#.00" shows ".50".
    if (integer_part.find('0') == std::string::npos && whole == "0") whole = "";
    if (thousands) whole = WithThousands(whole);
    // A value that rounds to zero loses its minus: -0.004 under "0.00" gives "0.00", not "-0.00".
    const bool negative = v < 0 && fixed.find_first_not_of("0.") != std::string::npos;
    out = (negative ? "-" : "") + whole + frac;
  }
  return out + std::string(percents, '%');
}

// Only the first placeholder run takes the value; later runs add nothing. Format sends sections
// with date or elapsed codes elsewhere, so none arrive here.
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

// The nearest piece before (step -1) or after (step +1) i that is no literal.
const Piece* Neighbour(const std::vector<Piece>& pieces, std::size_t i, int step) {
  // Stepping back from index 0 wraps j round to the largest size_t, which fails the bound and ends
  // the loop.
  for (std::size_t j = i + step; j < pieces.size(); j += step)
    if (pieces[j].kind != Piece::kLiteral) return &pieces[j];
  return nullptr;
}

// Accepts the null that Neighbour returns at either end. Elapsed codes count too, so the "mm" of
// "[h]:mm" is minutes.
bool IsCode(const Piece* p, char letter) {
  return p && (p->kind == Piece::kDate || p->kind == Piece::kElapsed) && p->text[0] == letter;
}

// "m" and "mm" are minutes right after an hour or right before a second; otherwise the month.
bool IsMinute(const std::vector<Piece>& pieces, std::size_t i) {
  // In "d/m h:mm" the first m lies between d and h and is the month; the second follows h and is
  // minutes. Three or more letters are never minutes.
  return pieces[i].text.size() <= 2 && (IsCode(Neighbour(pieces, i, -1), 'h') || IsCode(Neighbour(pieces, i, +1), 's'));
}

// The width is a minimum: 125 at width 2 stays "125".
std::string Padded(std::int64_t value, std::size_t width) { return fmt::format("{:0{}d}", value, width); }

std::string RenderDateCode(const std::vector<Piece>& pieces, std::size_t i, const Moment& m, bool twelve_hour) {
  const std::string& t = pieces[i].text;
  const std::size_t n = t.size();
  switch (t[0]) {
    case 'y':
      return n <= 2 ? Padded(m.year % 100, 2) : Padded(m.year, 4);
    case 'd':
      if (n <= 2) return Padded(m.day, n);
      return n == 3 ? std::string(kDays[m.weekday]).substr(0, 3) : kDays[m.weekday];
    case 'h': {
      // Hours 0 and 12 both show as 12 on the twelve-hour clock, and 13 shows as 1.
      const int h = twelve_hour ? (m.hour % 12 == 0 ? 12 : m.hour % 12) : m.hour;
      return Padded(h, std::min<std::size_t>(n, 2));
    }
    case 's':
      return Padded(m.second, std::min<std::size_t>(n, 2));
    default: {  // m
      if (IsMinute(pieces, i)) return Padded(m.minute, std::min<std::size_t>(n, 2));
      if (n <= 2) return Padded(m.month, n);
      const std::string name = kMonths[m.month - 1];
      // Three letters give "Jan", four "January", five or more just "J".
      return n == 3 ? name.substr(0, 3) : n == 4 ? name : name.substr(0, 1);
    }
  }
}

// The shown fraction, never rounded up to a whole second (the moment was rounded before).
std::string RenderFraction(double fraction, std::size_t digits) {
  const double scale = std::pow(10.0, static_cast<double>(digits));
  // The seconds may already be written, so a carry could not reach them: 0.996 at two digits
  // rounds to 100 and is held at 99.
  const auto shown = std::min(static_cast<std::int64_t>(std::llround(fraction * scale)),
                              static_cast<std::int64_t>(scale) - 1);
  return "." + Padded(shown, digits);
}

std::string RenderDate(const std::vector<Piece>& pieces, const Moment& m, double serial) {
  bool twelve_hour = false;
  // Found in a pass of its own because the marker usually follows the hour code it changes.
  for (const auto& p : pieces) twelve_hour |= p.kind == Piece::kAmPm;
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    const std::string& t = p.text;
    switch (p.kind) {
      case Piece::kLiteral:
        out += t;
        break;
      case Piece::kText:
        out += General(serial);
        break;
      case Piece::kAmPm:
        out += t == "am/pm" ? (m.hour < 12 ? "AM" : "PM") : (m.hour < 12 ? "A" : "P");
        break;
      case Piece::kElapsed: {
        const std::int64_t secs = m.elapsed_seconds;
        // The whole span, not the remainder within a day: serial 1.5 is 129600 seconds, so "[h]"
        // shows 36.
        out += Padded(t[0] == 'h' ? secs / 3600 : t[0] == 'm' ? secs / 60 : secs, t.size());
        break;
      }
      case Piece::kNumber:
        // The dots of "dd.mm.yyyy" are number pieces too and are copied as they stand.
        out += IsFraction(p) ? RenderFraction(m.fraction, std::min<std::size_t>(t.size() - 1, 3)) : t;
        break;
      case Piece::kDate:
        out += RenderDateCode(pieces, i, m, twelve_hour);
        break;
    }
  }
  return out;
}

}  // namespace

std::string General(double v) {
  // Fifteen digits hide binary noise: 0.1 + 0.2 shows as "0.3".
  std::string s = fmt::format("{:.15g}", v);
  return s == "-0" ? "0" : s;
}

NumberFormat::NumberFormat(std::string_view code) {
  std::string lower(code);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  general_ = code.empty() || lower == "general";
  // Sections yields at least one section even for an empty code, which is why sections_[0] can be
  // read without a check. Pieces copies its text, so code need not outlive the constructor.
  for (std::string_view section : Sections(code)) sections_.push_back(Pieces(section));
}

bool NumberFormat::ShowsDate() const { return IsDateSection(sections_[0]); }

std::string NumberFormat::Format(double v, bool date1904) const {
  if (general_) return General(v);
  const std::vector<Piece>* section = &sections_[0];
  double shown = v;
  // With a single section a negative value stays in it and RenderNumber writes the minus. Under
  // "0.00;(0.00)", -0.5 is passed on as 0.5 and shows "(0.50)".
  if (v < 0 && sections_.size() >= 2) {
    section = &sections_[1];
    shown = -v;  // the section writes its own sign
  } else if (v == 0 && sections_.size() >= 3) {
    section = &sections_[2];
  }
  if (IsDateSection(*section)) {
    // Tests v rather than shown, so a negative value is not turned into a date by its flipped
    // sign.
    if (v < 0 || v >= kMaxSerial) return General(v);
    return RenderDate(*section, MomentOfSerial(v, date1904, FractionDigits(*section)), v);
  }
  return RenderNumberSection(shown, *section);
}

// Does no range check and ignores general_. The month of m must be 1 to 12 and its weekday 0 to 6,
// as both index the name tables.
std::string NumberFormat::FormatMoment(const Moment& m, double serial) const {
  return RenderDate(sections_[0], m, serial);
}

}  // namespace quorvel::extract::numfmt
