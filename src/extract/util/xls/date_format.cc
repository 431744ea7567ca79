/*
 * Tells built-in date format numbers from the rest and fills the shared format engine's moment
 * from a calendar time.
 */
#include "extract/util/xls/date_format.h"

#include <cmath>

namespace quorvel::extract::xls {

bool IsBuiltInDateFormat(std::uint16_t format) {
  return (format >= 14 && format <= 17) || format == 22 || (format >= 27 && format <= 36) ||
         (format >= 50 && format <= 58);
}

numfmt::Moment MomentOf(const CivilTime& t, double serial) {
  numfmt::Moment m;
  m.year = t.year;
  m.month = t.month;
  m.day = t.day;
  m.weekday = t.weekday;
  m.hour = t.hour;
  m.minute = t.minute;
  m.second = t.second;
  m.fraction = t.millisecond / 1000.0;
  // Floor pairs with a time of day counted forward from midnight: serial -0.25 is 18:00, so -86400
  // + 64800 gives -21600.
  m.elapsed_seconds = static_cast<std::int64_t>(std::floor(serial)) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  return m;
}

}  // namespace quorvel::extract::xls
