/*
 * Checks how the numbers of a search request, which arrive as text, become a page and bounds.
 * ParseDecimal is tested alone first, then ParseSearchNumbers, which applies defaults, the page
 * maximum and its own rules for bad text to a whole request, and last MaxCountOf, which turns the
 * setting's text into that maximum. Text that is no number has three outcomes here: a refusal, a
 * zero or a default, depending on the field.
 */
#include "service/search_numbers.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace quorvel::service {
namespace {

using bean::SearchInfo;

struct DecimalCase {
  const char* text;
  std::optional<std::int64_t> value;
};

class ParseDecimalTest : public ::testing::TestWithParam<DecimalCase> {};

// An empty optional stands for refused text, so a refusal can't be mistaken for the number 0.
TEST_P(ParseDecimalTest, AcceptsOnlySignedDigitRunsThatFit) {
  EXPECT_EQ(ParseDecimal(GetParam().text), GetParam().value) << GetParam().text;
}

// The largest 64-bit value is accepted and the next one is refused, not wrapped or clamped. A
// single sign may lead, but it needs a digit after it, and blanks are not skipped on either side.
INSTANTIATE_TEST_SUITE_P(Table, ParseDecimalTest,
                         ::testing::Values(DecimalCase{"100", 100}, DecimalCase{"+7", 7}, DecimalCase{"-1", -1},
                                           DecimalCase{"007", 7}, DecimalCase{"9223372036854775807", INT64_MAX},
                                           DecimalCase{"9223372036854775808", std::nullopt},
                                           DecimalCase{"", std::nullopt}, DecimalCase{" 5", std::nullopt},
                                           DecimalCase{"5 ", std::nullopt}, DecimalCase{"1.5", std::nullopt},
                                           DecimalCase{"+-1", std::nullopt}, DecimalCase{"-", std::nullopt},
                                           DecimalCase{"abc", std::nullopt}));

// The numbers a request gives, or the text of its refusal.
struct NumbersCase {
  const char* name;
  // Changes a default request, so a case states just the fields it is about.
  std::function<void(SearchInfo&)> set;
  SearchNumbers numbers;  // when refused is empty
  std::string refused;
};

void PrintTo(const NumbersCase& c, std::ostream* os) { *os << c.name; }

class ParseSearchNumbersTest : public ::testing::TestWithParam<NumbersCase> {};

TEST_P(ParseSearchNumbersTest, ParsesOnceWithTheSearchRules) {
  SearchInfo request;
  GetParam().set(request);
  const Expected<SearchNumbers> got = ParseSearchNumbers(request);
  if (GetParam().refused.empty()) {
    // Must be fatal: the lines below read the value, which a refused request does not have.
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(got->page, GetParam().numbers.page);
    EXPECT_EQ(got->bounds, GetParam().numbers.bounds);
  } else {
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, GetParam().refused);
  }
}

SearchNumbers Page(std::int64_t from, std::int64_t count) { return {{from, count}, {}}; }

// The page left empty here is compared too. It has to equal what a request without From and Count
// gives, which is 0 and 100 in the defaults case.
SearchNumbers Bounds(SearchBounds bounds) { return {{}, bounds}; }

// MaxSize is compared as text before it is parsed: "0" means no bound, while "00" is parsed and
// bounds the size at 0. In the from_blank case the message has two spaces, its own and the one in
// the refused text.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseSearchNumbersTest,
    ::testing::Values(
        NumbersCase{"defaults", [](SearchInfo&) {}, Page(0, 100), ""},
        NumbersCase{"given",
                    [](SearchInfo& r) {
                      r.From = "+40";
                      r.Count = "20";
                    },
                    Page(40, 20), ""},
        // A negative count would set no bound: it gets the maximum, as a count above it does.
        NumbersCase{"negative_count_capped", [](SearchInfo& r) { r.Count = "-1"; }, Page(0, 1000), ""},
        NumbersCase{"count_above_maximum", [](SearchInfo& r) { r.Count = "99999999999"; }, Page(0, 1000), ""},
        NumbersCase{"count_at_maximum", [](SearchInfo& r) { r.Count = "1000"; }, Page(0, 1000), ""},
        NumbersCase{"count_word", [](SearchInfo& r) { r.Count = "ten"; }, {}, "not a decimal integer: ten"},
        NumbersCase{"count_looked_at_first",
                    [](SearchInfo& r) {
                      // Both fields are bad, and the message names this one, so Count is parsed
                      // before From.
                      r.Count = "1.5";
                      r.From = "x";
                    },
                    {}, "not a decimal integer: 1.5"},
        NumbersCase{"from_blank", [](SearchInfo& r) { r.From = " 1"; }, {}, "not a decimal integer:  1"},
        NumbersCase{"failed_listing_reads_a_bad_count_as_zero",
                    [](SearchInfo& r) {
                      // With this set, a bad Count gives a page of 0 rows instead of a refusal.
                      // From gets no such leniency, as the next case shows.
                      r.ContentFail = "1";
                      r.Count = "lots";
                    },
                    Page(0, 0), ""},
        NumbersCase{"failed_listing_still_refuses_from",
                    [](SearchInfo& r) {
                      r.ContentFail = "1";
                      r.From = "x";
                    },
                    {}, "not a decimal integer: x"},
        NumbersCase{"bounds",
                    [](SearchInfo& r) {
                      r.MinModifyTime = "10";
                      // A bound that is no number is read as 0 and the request goes on, unlike a
                      // bad Count or From.
                      r.MaxModifyTime = "soon";
                      // Zero is kept as a lower bound, whereas a MaxSize of "0" is dropped.
                      r.MinSize = "0";
                      r.MaxSize = "99";
                    },
                    Bounds({10, 0, 0, 99}), ""},
        NumbersCase{"max_size_zero_is_no_bound", [](SearchInfo& r) { r.MaxSize = "0"; }, Bounds({}), ""},
        NumbersCase{"max_size_other_zero_text_bounds", [](SearchInfo& r) { r.MaxSize = "00"; },
                    Bounds({std::nullopt, std::nullopt, std::nullopt, 0}), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchMaxCountTest, CapsEveryPageAndReadsTheSetting) {
  SearchInfo request;
  // The default count of 100 is capped as well: an empty count gives 50 under a maximum of 50 but
  // 100 under 500. A negative count gets the maximum, and 0 stays 0.
  const struct {
    const char* count;
    std::int64_t max;
    std::int64_t page;
  } cases[] = {{"", 50, 50}, {"", 500, 100}, {"7", 5, 5}, {"5", 5, 5}, {"4", 5, 4}, {"-3", 5, 5}, {"0", 5, 0}};
  for (const auto& c : cases) {
    request.Count = c.count;
    const auto got = ParseSearchNumbers(request, c.max);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->page.count, c.page) << c.count << " max " << c.max;
  }
  // A setting below 1, or one that is no number, falls back to the default, so it can neither stop
  // all results nor lift the cap.
  const struct {
    const char* text;
    std::int64_t max;
  } settings[] = {{"250", 250}, {"1", 1}, {"0", kSearchMaxCountDefault}, {"-5", kSearchMaxCountDefault},
                  {"", kSearchMaxCountDefault}, {"lots", kSearchMaxCountDefault}};
  for (const auto& s : settings) EXPECT_EQ(MaxCountOf(s.text), s.max) << s.text;
}

}  // namespace
}  // namespace quorvel::service
