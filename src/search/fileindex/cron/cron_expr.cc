/*
 * Turns the text of a cron expression into one bit set per field, so that testing a minute is a
 * few bit lookups. The text is cut at blanks into fields, each field at commas into parts, and
 * each part sets the bits of its values. Any invalid part fails the whole parse, so a half-filled
 * expression does not reach the caller.
 */
#include "search/fileindex/cron/cron_expr.h"

#include <charconv>
#include <string>
#include <vector>

#include "search/fileindex/cron/messages.h"

namespace quorvel::fileindex::cron {
namespace {

// Empty pieces are kept: "1,,2" gives three, and the empty one is later refused by Number.
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// Runs of spaces and tabs count as one separator, and blanks at either end add no field.
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// The whole text must be digits that are used up, so "5x" is refused. Four characters at most keep
// the value small enough that adding a step cannot overflow.
bool Number(std::string_view text, int& out) {
  if (text.empty() || text.size() > 4) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Sets the bits of one field; false when a part is not valid or leaves [low, high].
template <std::size_t N>
bool ParseField(std::string_view field, int low, int high, std::bitset<N>& bits, bool& any) {
  any = field == "*";
  for (std::string_view part : Split(field, ',')) {
    int step = 1;
    bool stepped = false;
    if (const std::size_t slash = part.find('/'); slash != std::string_view::npos) {
      if (!Number(part.substr(slash + 1), step) || step < 1) return false;
      part = part.substr(0, slash);
      stepped = true;
      any = false;
    }
    int from = low, to = high;
    if (part != "*") {
      const std::size_t dash = part.find('-');
      if (dash == std::string_view::npos) {
        if (!Number(part, from)) return false;
        to = stepped ? high : from;  // "a/n": from a to the end, every n
      } else if (!Number(part.substr(0, dash), from) || !Number(part.substr(dash + 1), to)) {
        return false;
      }
      // Ranges do not wrap round: "22-3" in the hour field is refused.
      if (from < low || to > high || from > to) return false;
    }
    // "10-40/15" sets 10, 25 and 40; "50/4" in the minute field sets 50, 54 and 58.
    for (int v = from; v <= to; v += step) bits.set(static_cast<std::size_t>(v));
  }
  return true;
}

}  // namespace

Expected<CronExpr> CronExpr::Parse(std::string_view text) {
  const std::vector<std::string_view> fields = Fields(text);
  if (fields.size() != 5) return Fail(msg::kNotFiveFields + std::string(text));
  CronExpr e;
  // ParseField wants a place for these flags, but only those of the two day fields are kept.
  bool any_minute, any_hour, any_month;
  if (!ParseField(fields[0], 0, 59, e.minutes_, any_minute)) return Fail(msg::kBadMinute + std::string(fields[0]));
  if (!ParseField(fields[1], 0, 23, e.hours_, any_hour)) return Fail(msg::kBadHour + std::string(fields[1]));
  if (!ParseField(fields[2], 1, 31, e.days_, e.any_day_)) return Fail(msg::kBadDay + std::string(fields[2]));
  if (!ParseField(fields[3], 1, 12, e.months_, any_month)) return Fail(msg::kBadMonth + std::string(fields[3]));
  if (!ParseField(fields[4], 0, 6, e.weekdays_, e.any_weekday_))
    return Fail(msg::kBadWeekday + std::string(fields[4]));
  return e;
}

bool CronExpr::DayMatches(const WallMinute& at) const {
  if (!months_[at.month]) return false;
  const bool day = days_[at.day];
  const bool weekday = weekdays_[at.weekday];
  // A "*" field has all its bits set, so "and" leaves the decision to the other one: "0 9 * * 5"
  // means Fridays. "0 9 13 * 5" restricts both and fires on the 13th and on every Friday.
  if (any_day_ || any_weekday_) return day && weekday;
  return day || weekday;
}

}  // namespace quorvel::fileindex::cron
