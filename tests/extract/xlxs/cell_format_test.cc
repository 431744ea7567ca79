/*
 * Checks how a raw cell value and a format code become the text a spreadsheet would show, with
 * codes given directly or looked up by built-in id.
 */
#include "extract/xlxs/cell_format.h"

#include <gtest/gtest.h>

namespace quorvel::extract::xlxs {
namespace {

// Values that are not numbers, and dates before the epoch, come back as they are. Serial 60 is the
// 1900 system's extra leap day, so 1 is January 1 and 61 is March 1. [h] counts hours past a day:
// 1.5 days are 36. 0.000011574 of a day is 0.9999994 seconds, which must round to 00:01.00. With a
// second section the minus sign gives way to that section's brackets.
TEST(FormatNumber, ShowsValuesAsTheirFormatsDo) {
  struct Case {
    const char* raw;
    const char* code;
    bool date1904;
    const char* want;
  } cases[] = {
      {"1234.5", "", false, "1234.5"},
      {"0.30000000000000004", "General", false, "0.3"},
      {"1e20", "General", false, "1e+20"},
      {"not a number", "0.00", false, "not a number"},
      {"45366", "yyyy\\-mm\\-dd", false, "2024-03-15"},
      {"45366.5729166667", "yyyy\\-mm\\-dd\\ hh:mm", false, "2024-03-15 13:45"},
      {"45366", "d-mmm-yy", false, "15-Mar-24"},
      {"45366", "dddd, mmmm d", false, "Friday, March 15"},
      {"0.5", "h:mm AM/PM", false, "12:00 PM"},
      {"1.5", "[h]:mm:ss", false, "36:00:00"},
      {"0.000011574", "mm:ss.00", false, "00:01.00"},
      {"1", "yyyy-mm-dd", false, "1900-01-01"},
      {"60", "yyyy-mm-dd", false, "1900-02-29"},  // the 1900 date system's leap day
      {"61", "yyyy-mm-dd", false, "1900-03-01"},
      {"0", "yyyy-mm-dd", true, "1904-01-01"},
      {"-5", "yyyy-mm-dd", false, "-5"},  // no date before the epoch
      {"0.25", "0%", false, "25%"},
      {"0.1234", "0.00%", false, "12.34%"},
      {"1234.5", "#,##0.00", false, "1,234.50"},
      {"-1234.5", "#,##0.00", false, "-1,234.50"},
      {"-1234.5", "#,##0.00;(#,##0.00)", false, "(1,234.50)"},
      {"1234567", "#,##0", false, "1,234,567"},
      {"12345", "0.00E+00", false, "1.23E+04"},
      {"3.14159", "\"$\"0.00", false, "$3.14"},
      {"2.5", "[Red]0.0", false, "2.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.raw, c.code, c.date1904), c.want) << c.raw << " as " << c.code;
}

// The looked-up code goes straight into FormatNumber, so the test fixes the text shown and not the
// code's spelling.
TEST(BuiltinFormatCode, DatesAndPercentagesAreKnown) {
  EXPECT_EQ(FormatNumber("45366", BuiltinFormatCode(14), false), "2024-03-15");
  EXPECT_EQ(FormatNumber("0.5", BuiltinFormatCode(9), false), "50%");
  EXPECT_EQ(FormatNumber("7", BuiltinFormatCode(0), false), "7");
}

}  // namespace
}  // namespace quorvel::extract::xlxs
