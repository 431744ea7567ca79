// Texts of RK and NUMBER cells, serial dates and date patterns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "extract/util/text_result.h"
#include "extract/util/xls/cell_text.h"
#include "extract/util/xls/date_format.h"
#include "extract/util/xls/excel_time.h"
#include "extract/util/xls/workbook.h"

namespace {

using namespace quorvel::extract::xls;

// A BIFF custom format shows a cell's time through the shared engine.
std::string FormatDate(std::string_view format, const CivilTime& t) {
  // Parses the pattern anew on each call, so a test case needs no workbook and no cell, just a
  // pattern and a time.
  return quorvel::extract::numfmt::NumberFormat(format).FormatMoment(MomentOf(t, 0), 0);
}
bool HasDateCodes(std::string_view format) { return quorvel::extract::numfmt::NumberFormat(format).ShowsDate(); }

// The RK form of a double whose low 34 bits are zero.
std::uint32_t RkDouble(double d, bool by100 = false) {
  // An RK keeps the top 30 bits of a double and uses its two lowest bits as flags. The upper half
  // of 12.5 (0x4029000000000000) is 0x40290000, whose two low bits are already zero and so free:
  // bit 0 means "divide by 100", and bit 1 stays clear because this is not the integer form.
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof d);
  // A set bit in the low 34 would be lost in the shift, and the test would then check another
  // number than the one it names. EXPECT is used because ASSERT returns without a value, which
  // does not compile in a function that returns one.
  EXPECT_EQ(bits & 0x3FFFFFFFFull, 0u) << d << " has no RK form";
  return static_cast<std::uint32_t>(bits >> 32) | (by100 ? 1u : 0u);
}

struct RkCase {
  std::uint32_t rk;
  const char* text;
};

class RkText : public testing::TestWithParam<RkCase> {};

// The raw RK is decoded without a workbook, so no cell format can touch the text.
TEST_P(RkText, DecodesAndWritesShortestDigits) { EXPECT_EQ(RK{GetParam().rk}.String(), GetParam().text); }

// With both flag bits set the upper 30 bits are an integer in hundredths: 12345 gives 123.45 and
// 10 gives 0.1. With bit 1 alone it is a plain signed integer, so -7 comes back only if the
// decoding shift keeps the sign. The doubles include 2^70, which must be written out in full
// digits without an exponent, and 1250 with the hundredths flag, which gives 12.5.
INSTANTIATE_TEST_SUITE_P(Values, RkText,
                         testing::Values(RkCase{0x00000002, "0"},
                                         RkCase{(12345u << 2) | 0x3, "123.45"},
                                         RkCase{(std::uint32_t(-7) << 2) | 0x2, "-7"},
                                         RkCase{(10u << 2) | 0x3, "0.1"},
                                         RkCase{RkDouble(12.5), "12.5"},
                                         RkCase{RkDouble(1048576.0), "1048576"},
                                         RkCase{RkDouble(0x1p70), "1180591620717411303424"},
                                         RkCase{RkDouble(1250.0, true), "12.5"}));

struct TimeCase {
  double serial;
  bool date1904;
  const char* text;  // nullptr: no date
};

class SerialDates : public testing::TestWithParam<TimeCase> {};

TEST_P(SerialDates, BecomeUtcTimes) {
  auto t = timeFromExcelTime(GetParam().serial, GetParam().date1904);
  if (!GetParam().text) {
    // The streamed message is evaluated just when the expectation fails, which is when t does hold
    // a time, so the dereference never meets an empty optional.
    EXPECT_FALSE(t) << DateTimeText(*t);
    return;
  }
  // Ends the test here when there is no time; the next line dereferences t.
  ASSERT_TRUE(t);
  EXPECT_EQ(DateTimeText(*t), GetParam().text);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Values, SerialDates,
    testing::Values(TimeCase{0, false, "1899-12-30 00:00:00"}, TimeCase{1, false, "1899-12-31 00:00:00"},
                    TimeCase{60, false, "1900-02-28 00:00:00"}, TimeCase{61, false, "1900-03-01 00:00:00"},
                    TimeCase{62, false, "1900-03-02 00:00:00"}, TimeCase{0.75, false, "1899-12-30 18:00:00"},
                    TimeCase{-1.25, false, "1899-12-28 18:00:00"},
                    TimeCase{0, true, "1904-01-01 00:00:00"}, TimeCase{1, true, "1904-01-02 00:00:00"},
                    TimeCase{45000.25, false, "2023-03-15 06:00:00"},
                    TimeCase{43538.25, true, "2023-03-15 06:00:00"},
                    // 14:24 is held as 45000.59999999999854...: rounded, not cut to 14:23:59.
                    TimeCase{45000.6, false, "2023-03-15 14:24:00"},
                    TimeCase{2958465.5, false, "9999-12-31 12:00:00"},
                    TimeCase{2958466, false, nullptr}, TimeCase{-700000, false, nullptr},
                    TimeCase{1e300, false, nullptr}, TimeCase{kNaN, false, nullptr},
                    TimeCase{kInf, false, nullptr}, TimeCase{-kInf, true, nullptr}));

// date_mode stands last with a default, so a row names it just when it wants the 1904 system.
struct CellCase {
  const char* name;
  std::uint16_t format;
  const char* format_text;  // the workbook's FORMAT record for it, if any
  bool rk;                  // an RK cell, else a NUMBER cell
  double value;
  const char* text;
  std::uint16_t date_mode = 0;
};

class CellTexts : public testing::TestWithParam<CellCase> {};

// Builds the smallest workbook that a cell can look its format up in: one XF, at index 0, which
// both kinds of cell refer to. The FORMAT entry is added just when the case has a text, so a
// custom id without one stays unknown to the workbook.
TEST_P(CellTexts, FollowTheCellFormat) {
  const CellCase& c = GetParam();
  WorkBook wb({});
  wb.dateMode = c.date_mode;
  wb.Xfs.push_back(Xf{0, c.format});
  if (c.format_text) wb.Formats[c.format] = c.format_text;
  // RK values pass through RkDouble, so a case with rk set needs a value whose low 34 bits are
  // zero; 45000.25 fits, while 45000.6 has to be a NUMBER.
  std::string text = c.rk ? XfRk{0, RK{RkDouble(c.value)}}.String(wb) : NumberCol{0, c.value}.String(wb);
  EXPECT_EQ(text, c.text);
}

// RK and NUMBER cells differ on purpose here. Built-in format 14 gives "2023-03-15T06:00:00Z" for
// an RK but "2023-03-15 06:00:00" for a NUMBER. Under "m/d/yy" an RK stays a number while a NUMBER
// becomes a date and time. Percent, currency and decimal formats leave the digits as they are:
// 0.1255 under "0.00%" is still "0.1255". A FORMAT text outranks the built-in meaning of its id,
// as with 51, and a value that has no date, such as 1e7, falls back to its plain number.
INSTANTIATE_TEST_SUITE_P(
    Formats, CellTexts,
    testing::Values(
        CellCase{"RkBuiltInDate", 14, nullptr, true, 45000.25, "2023-03-15T06:00:00Z"},
        CellCase{"RkBuiltInDate1904", 14, nullptr, true, 0, "1904-01-01T00:00:00Z", 1},
        CellCase{"RkGeneral", 0, nullptr, true, 45000.25, "45000.25"},
        CellCase{"RkCustomDate", 164, "yyyy-mm-dd", true, 45000.25, "2023-03-15"},
        CellCase{"RkChineseDate", 170, "yyyy\"年\"m\"月\"d\"日\"", true, 45000.25, "2023年3月15日"},
        CellCase{"RkTwoDecimals", 164, "0.00%", true, 0.5, "0.5"},
        CellCase{"RkDigitPlaceholder", 164, "#,##0", true, 45000, "45000"},
        CellCase{"RkMonthBeforeYear", 164, "m/d/yy", true, 45000, "45000"},
        CellCase{"RkHourMinute", 164, "yyyy-mm-dd hh:mm", true, 45000.25, "45000.25"},
        CellCase{"RkCustomWithoutRecord", 164, nullptr, true, 45000, "45000"},
        CellCase{"RkGeneralText", 164, "General", true, 45000, "45000"},
        CellCase{"RkPercentWithoutDecimals", 164, "0%", true, 0.25, "0.25"},
        CellCase{"RkTextFormat", 164, "@", true, 12, "12"},
        CellCase{"RkRedefinedBuiltInNumber", 51, "[$$]#,##0.00", true, 12.5, "12.5"},
        CellCase{"NumberGeneral", 0, nullptr, false, 1234567, "1234567"},
        CellCase{"NumberGeneralFraction", 0, nullptr, false, 0.1, "0.1"},
        CellCase{"NumberBuiltInDate", 14, nullptr, false, 45000.25, "2023-03-15 06:00:00"},
        CellCase{"NumberCjkBuiltInDate", 57, nullptr, false, 45000.25, "2023-03-15 06:00:00"},
        CellCase{"NumberTwoDecimals", 2, nullptr, false, 1234.5, "1234.5"},
        CellCase{"NumberCurrency", 7, nullptr, false, 1234.5, "1234.5"},
        CellCase{"NumberPercent", 10, nullptr, false, 0.1255, "0.1255"},
        CellCase{"NumberCustomPercent", 164, "0.00%", false, 0.1255, "0.1255"},
        CellCase{"NumberCustomCurrency", 165, "#,##0.00\" 元\"", false, 1234.5, "1234.5"},
        CellCase{"NumberCustomDate", 166, "m/d/yy", false, 45000.25, "2023-03-15 06:00:00"},
        CellCase{"NumberCustomTime", 167, "[h]:mm:ss", false, 45000.6, "2023-03-15 14:24:00"},
        CellCase{"NumberCustomWithoutRecord", 168, nullptr, false, 45000.25, "45000.25"},
        CellCase{"NumberRedefinedBuiltInNumber", 51, "[$$]#,##0.00", false, 12.5, "12.5"},
        CellCase{"NumberDateOutOfRange", 14, nullptr, false, 1e7, "10000000"},
        CellCase{"NumberDateNaN", 14, nullptr, false, kNaN, "nan"},
        CellCase{"NumberDateInfinity", 14, nullptr, false, -kInf, "-inf"}),
    [](const auto& info) { return std::string(info.param.name); });

// The workbook has no XF at all, so index 3 is outside the list. A NUMBER fails the extraction for
// it, while an RK is written as a plain number.
TEST(CellTexts, NumberWithXfOutsideTheListFails) {
  WorkBook wb({});
  EXPECT_THROW(NumberCol({3, 1.0}).String(wb), quorvel::extract::ExtractFailure);
  EXPECT_EQ(XfRk({3, RK{RkDouble(1.5)}}).String(wb), "1.5");
}

struct PatternCase {
  const char* format;
  const char* text;
};

class DatePatterns : public testing::TestWithParam<PatternCase> {};

// Minutes and seconds are added as fractions of a day (1440 minutes, 86400 seconds), so hour,
// minute and second all differ and a swapped code shows in the text. Each pattern must also be
// recognised as a date format, since cells depend on that check too.
TEST_P(DatePatterns, ReplaceTheirCodes) {
  auto t = timeFromExcelTime(45000.25 + 7.0 / 1440 + 8.0 / 86400, false);  // 2023-03-15 06:07:08
  ASSERT_TRUE(t);
  EXPECT_EQ(FormatDate(GetParam().format, *t), GetParam().text);
  EXPECT_TRUE(HasDateCodes(GetParam().format));
}

// "mm" means minutes after an hour or before seconds, and the month elsewhere; the first pattern
// has both. Codes work in either case, and five m's give the month's first letter. The locale tag
// in brackets and the ";@" section leave no text. "_(" becomes one space, and "*-" writes nothing,
// hence " 2023".
INSTANTIATE_TEST_SUITE_P(
    Codes, DatePatterns,
    testing::Values(PatternCase{"yyyy-mm-dd hh:mm:ss", "2023-03-15 06:07:08"},
                    PatternCase{"yy/m/d h:m:s", "23/3/15 6:7:8"},
                    PatternCase{"h:mm AM/PM", "6:07 AM"}, PatternCase{"mmmm d, yyyy", "March 15, 2023"},
                    PatternCase{"dddd ddd mmm mmmmm", "Wednesday Wed Mar M"},
                    PatternCase{"[$-409]d\\-mmm;@", "15-Mar"},
                    PatternCase{"YYYY\\年M\\月D\\日", "2023年3月15日"},
                    PatternCase{"mm:ss", "07:08"}, PatternCase{"_(yyyy*-", " 2023"}));

// 0.75 of a day is 18:00, written as 06 with P; noon must read 12, not 0.
TEST(DatePatterns, TwelveHourClockAfterNoon) {
  auto t = timeFromExcelTime(45000.75, false);
  ASSERT_TRUE(t);
  EXPECT_EQ(FormatDate("hh:mm A/P", *t), "06:00 P");
  EXPECT_EQ(FormatDate("h AM/PM", *timeFromExcelTime(45000.5, false)), "12 PM");
}

// Letters that look like date codes do not count inside quotes ("yd") or in a colour name such as
// [Red], nor does "yyyy" when it stands in the second section, after an empty first one.
TEST(DatePatterns, FormatsWithoutDateCodes) {
  for (const char* f : {"General", "0.00%", "#,##0", "\"yd\"0", "[Red]0.00", "@", "0.00E+00", ";yyyy"})
    EXPECT_FALSE(HasDateCodes(f)) << f;
}

}  // namespace
