#pragma once
// A point in time as number formats show it, and the serial dates of spreadsheets turned into one.
#include <cstdint>

namespace quorvel::extract::numfmt {

struct Moment {
  int year = 0, month = 1, day = 1;
  int weekday = 0;  // 0 = Sunday
  int hour = 0, minute = 0, second = 0;
  double fraction = 0;               // of the second, in [0, 1)
  std::int64_t elapsed_seconds = 0;  // since serial 0, for [h], [mm] and [ss]
};

// The moment of a serial date, rounded first to the precision a format shows: whole seconds, or
// fraction_digits decimals of them. The 1900 date system counts a 29th of February 1900 (day 60).
// Requires 0 <= serial < kMaxSerial.
inline constexpr double kMaxSerial = 2958466.0;  // 10000-01-01: the first day no sheet can show
Moment MomentOfSerial(double serial, bool date1904, int fraction_digits);

}  // namespace quorvel::extract::numfmt
