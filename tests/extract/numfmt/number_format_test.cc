#include "extract/util/numfmt/number_format.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::extract::numfmt {
namespace {

// Cases the two spreadsheet readers used to show differently; the engine shows them as the
// spreadsheet program does.
struct ValueCase {
  const char* name;
  const char* code;
  double value;
  const char* want;
};

class FormerlyDifferent : public ::testing::TestWithParam<ValueCase> {};

TEST_P(FormerlyDifferent, ShowsWhatTheSpreadsheetShows) {
  EXPECT_EQ(NumberFormat(GetParam().code).Format(GetParam().value, false), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FormerlyDifferent,
    ::testing::Values(
        // "_x" is a space as wide as x and "*x" fills with x: both take the whole next character
        ValueCase{"UnderscoreTakesAWholeCharacter", "0_年\"!\"", 5, "5 !"},
        ValueCase{"StarTakesAWholeCharacter", "0*年\"!\"", 5, "5!"},
        ValueCase{"UnderscoreInADate", "yyyy_年m", 45000.25, "2023 3"},
        // minutes after an elapsed hour, not the month
        ValueCase{"ElapsedHoursThenMinutes", "[h]:mm", 1.5, "36:00"},
        ValueCase{"ElapsedMinutes", "[mm]:ss", 0.0625, "90:00"},
        // three or more m are always the month's name, even after an hour
        ValueCase{"MonthNameAfterAnHour", "h mmm", 45000.25, "6 Mar"},
        // AM/PM in any case
        ValueCase{"MixedCaseAmPm", "h:mm Am/Pm", 45000.75, "6:00 PM"},
        ValueCase{"MixedCaseAP", "h A/p", 45000.25, "6 A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NumberFormat, FractionsOfSecondsComeFromTheMoment) {
  Moment m;
  m.year = 2023, m.month = 3, m.day = 15, m.hour = 6, m.minute = 7, m.second = 8, m.fraction = 0.5;
  EXPECT_EQ(NumberFormat("mm:ss.0").FormatMoment(m, 45000), "07:08.5");
  m.fraction = 0.96;  // never rounded up to the next second
  EXPECT_EQ(NumberFormat("ss.0").FormatMoment(m, 45000), "08.9");
}

TEST(NumberFormat, ElapsedCodesShowADate) {
  for (const char* code : {"[h]", "[mm]:ss", "[ss]"}) EXPECT_TRUE(NumberFormat(code).ShowsDate()) << code;
  for (const char* code : {"[Red]0.00", "[$-409]0", "General"}) EXPECT_FALSE(NumberFormat(code).ShowsDate()) << code;
}

}  // namespace
}  // namespace quorvel::extract::numfmt
