#pragma once
// Number formats as date patterns: which formats show dates, and how a date looks in a
// workbook-defined format such as "yyyy-mm-dd" or 'yyyy"年"m"月"d"日"'.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extract/util/xls/excel_time.h"

namespace quorvel::extract::xls {

// The first number of the workbook-defined formats; lower numbers are built in.
inline constexpr std::uint16_t kFirstCustomFormat = 164;

// 14 to 17, 22, 27 to 36 and 50 to 58.
bool IsBuiltInDateFormat(std::uint16_t format);

// A format text read once as a date pattern, so that each cell costs only its own output.
class DatePattern {
 public:
  explicit DatePattern(std::string_view format);

  // Whether the first section of the format has a year, month, day, hour, minute or second code
  // outside quoted text, escapes and [..] brackets. "0.00%", "#,##0" and "General" have none.
  bool HasDateCodes() const;

  // The first section of the format with its date and time codes replaced by the values of t:
  // y/yy (two-digit year), yyy/yyyy (year), m/mm (month, or minute after an hour or before a
  // second), mmm/mmmm/mmmmm (month name), d/dd, ddd/dddd (weekday name), h/hh, s/ss, AM/PM and
  // A/P (12-hour clock). Quoted text and escaped characters are kept, brackets dropped, "_x" is a
  // space and "*x" nothing; every other character is kept as it is.
  std::string Format(const CivilTime& t) const;

  enum class Code { Literal, Year, Month, Day, Hour, Minute, Second, AmPm, AP };
  struct Token {
    Code code;
    std::size_t count = 0;  // letters in the run (yyyy: 4)
    std::string text{};     // Literal only
  };

 private:
  std::vector<Token> tokens_;
  bool twelve_hour_ = false;
};

// One-off forms of the above.
bool HasDateCodes(std::string_view format);
std::string FormatDate(std::string_view format, const CivilTime& t);

}  // namespace quorvel::extract::xls
