#pragma once
// Spreadsheet serial dates (1900 and 1904 date systems) as calendar times in UTC.
#include <cstdint>
#include <optional>
#include <string>

namespace quorvel::extract::xls {

struct CivilTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 0;  // 0 = Sunday
};

struct Ymd {
  std::int64_t year;
  int month;
  int day;
};

// The time of a serial value, or none for NaN, infinities and values whose date falls outside
// the years 1 to 9999. The time of day is rounded to the millisecond, so that a value such as
// 45000.6, which a double holds only approximately, reads 14:24:00 and not 14:23:59.
std::optional<CivilTime> timeFromExcelTime(double value, bool date1904);

// The calendar date of a Julian day number (the day that begins at noon of that date).
Ymd doTheFliegelAndVanFlandernAlgorithm(std::int64_t jd);

// "2023-03-15T06:00:00Z"
std::string Rfc3339(const CivilTime& t);
// "2023-03-15 06:00:00"
std::string DateTimeText(const CivilTime& t);

}  // namespace quorvel::extract::xls
