/*
 * Turns a serial day count into a calendar time and prints such times. A value whose whole part is
 * above 61 is added to an epoch with std::chrono; the rest, negatives included, are added to a
 * Julian day number and converted by integer arithmetic. Both paths round the time of day to
 * milliseconds, carry a full day into the date and end in one step that rejects years outside 1 to
 * 9999.
 */
#include "extract/util/xls/excel_time.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>

namespace quorvel::extract::xls {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr std::int64_t kMsPerDay = 86400000;
// Far beyond the year 9999 in either direction, yet small enough for exact day arithmetic.
constexpr double kMaxSerial = 1e7;

// A fraction of a day in milliseconds, rounded; at most one day.
std::int64_t fractionOfADay(double fraction) {
  return static_cast<std::int64_t>(std::llround(fraction * static_cast<double>(kMsPerDay)));
}

// ms must already be below one day, or the hour would reach 24; 52200123 splits into 14:30:00.123.
std::optional<CivilTime> Make(std::int64_t year, int month, int day, std::int64_t ms) {
  if (year < 1 || year > 9999) return std::nullopt;
  CivilTime t;
  t.year = static_cast<int>(year);
  t.month = month;
  t.day = day;
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.millisecond = static_cast<int>(ms % 1000);
  std::chrono::year_month_day ymd{std::chrono::year{t.year}, std::chrono::month{unsigned(month)},
                                  std::chrono::day{unsigned(day)}};
  t.weekday = static_cast<int>(std::chrono::weekday{sys_days{ymd}}.c_encoding());
  return t;
}

// Values up to 61 go through Julian-day arithmetic from the two parts, shifted to noon.
std::optional<CivilTime> julianDateToGregorianTime(double part1, double part2) {
  double int1 = std::trunc(part1), int2 = std::trunc(part2);
  double jdays = int1 + int2;
  double fraction = (part1 - int1) + (part2 - int2);
  // A Julian day begins at noon, hence the half-day shifts. Serial 1.25 in the 1900 system gives
  // jdays 2415019 and fraction 0.75; the second branch makes that day 2415020 and 0.25, which is
  // 1899-12-31 06:00.
  if (fraction > -0.5 && fraction < 0.5) {
    fraction += 0.5;
  } else if (fraction >= 0.5) {
    jdays += 1;
    fraction -= 0.5;
  } else {
    jdays -= 1;
    fraction += 1.5;
  }
  auto jd = static_cast<std::int64_t>(jdays);
  std::int64_t ms = fractionOfADay(fraction);
  if (ms >= kMsPerDay) {
    jd += 1;
    ms -= kMsPerDay;
  }
  if (ms < 0) ms = 0;
  Ymd date = doTheFliegelAndVanFlandernAlgorithm(jd);
  return Make(date.year, date.month, date.day, ms);
}

std::optional<CivilTime> FromEpoch(double value, bool date1904) {
  using namespace std::chrono;
  const sys_days epoch = date1904 ? sys_days{year{1904} / 1 / 1} : sys_days{year{1899} / 12 / 30};
  double whole = std::trunc(value);
  std::int64_t ms = fractionOfADay(value - whole);
  sys_days date = epoch + days{static_cast<std::int64_t>(whole)};
  // A fraction such as 0.9999999999 rounds to 86400000, which belongs to midnight of the next day.
  if (ms >= kMsPerDay) {
    date += days{1};
    ms -= kMsPerDay;
  }
  year_month_day ymd{date};
  return Make(static_cast<int>(ymd.year()), static_cast<int>(unsigned(ymd.month())),
              static_cast<int>(unsigned(ymd.day())), ms);
}

}  // namespace

Ymd doTheFliegelAndVanFlandernAlgorithm(std::int64_t jd) {
  std::int64_t l = jd + 68569;
  // n counts centuries and i the years within one. These years begin in March, so j values 11 and
  // 12 become January and February of the following year.
  std::int64_t n = (4 * l) / 146097;
  l = l - (146097 * n + 3) / 4;
  std::int64_t i = (4000 * (l + 1)) / 1461001;
  l = l - (1461 * i) / 4 + 31;
  std::int64_t j = (80 * l) / 2447;
  std::int64_t d = l - (2447 * j) / 80;
  l = j / 11;
  std::int64_t m = j + 2 - (12 * l);
  std::int64_t y = 100 * (n - 49) + i + l;
  return Ymd{y, static_cast<int>(m), static_cast<int>(d)};
}

std::optional<CivilTime> timeFromExcelTime(double value, bool date1904) {
  // This must come before the casts to integers, which are undefined for NaN. The bound also keeps
  // years below about 29300, within the range of std::chrono::year.
  if (!std::isfinite(value) || std::fabs(value) >= kMaxSerial) return std::nullopt;
  if (std::trunc(value) > 61) return FromEpoch(value, date1904);
  return julianDateToGregorianTime(date1904 ? 2416480.5 : 2415018.5, value);
}

// Milliseconds are cut off, not rounded, so 23:59:59.999 prints as 23:59:59.
std::string Rfc3339(const CivilTime& t) {
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", t.year, t.month, t.day, t.hour,
                     t.minute, t.second);
}

std::string DateTimeText(const CivilTime& t) {
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour,
                     t.minute, t.second);
}

}  // namespace quorvel::extract::xls
