/*
 * Turns a day-count serial, whose fraction is the time of day, into calendar and clock fields. It
 * rounds once, in seconds, before splitting anything off, so a carry passes through minute, hour
 * and day together.
 */
#include "extract/util/numfmt/moment.h"

#include <chrono>
#include <cmath>

namespace quorvel::extract::numfmt {

Moment MomentOfSerial(double serial, bool date1904, int fraction_digits) {
  using namespace std::chrono;
  const double scale = std::pow(10.0, fraction_digits);
  // With no decimals, 0.999999 is 86399.9136 seconds and rounds to 86400: day 1 at 00:00:00, not
  // 23:59:60.
  const double seconds = std::round(serial * 86400.0 * scale) / scale;
  const double whole_seconds = std::floor(seconds);
  const auto total = static_cast<std::int64_t>(whole_seconds);
  Moment m;
  m.fraction = seconds - whole_seconds;
  m.elapsed_seconds = total;
  const std::int64_t day_number = total / 86400;
  const std::int64_t rest = total % 86400;
  m.hour = static_cast<int>(rest / 3600);
  m.minute = static_cast<int>(rest / 60 % 60);
  m.second = static_cast<int>(rest % 60);
  sys_days day;
  if (date1904) {
    day = sys_days(year{1904} / January / 1) + days(day_number);
  } else if (day_number == 60) {  // the 29th of February 1900 that the 1900 date system counts
    // Set by hand because sys_days cannot yield this date; the clock fields are already filled in.
    m.year = 1900, m.month = 2, m.day = 29, m.weekday = 3;
    return m;
  } else if (day_number < 60) {
    day = sys_days(year{1899} / December / 31) + days(day_number);
  } else {
    // The base is a day earlier to absorb day 60, so serial 61 is 1 March 1900.
    day = sys_days(year{1899} / December / 30) + days(day_number);
  }
  const year_month_day ymd(day);
  m.year = static_cast<int>(ymd.year());
  m.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  m.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  m.weekday = static_cast<int>(weekday(day).c_encoding());
  return m;
}

}  // namespace quorvel::extract::numfmt
