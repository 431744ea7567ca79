#include "service/search_keyword.h"

#include <gtest/gtest.h>

namespace quorvel::service {
namespace {

struct KeywordCase {
  const char* name;
  std::string text;
  std::vector<std::string> terms;
  std::string_view joiner;
};

void PrintTo(const KeywordCase& c, std::ostream* os) { *os << c.name; }

class ParseKeywordTest : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(ParseKeywordTest, SplitsTrimsAndJoins) {
  const Keywords got = parseKeyword(GetParam().text);
  EXPECT_EQ(got.terms, GetParam().terms);
  EXPECT_EQ(got.joiner, GetParam().joiner);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseKeywordTest,
    ::testing::Values(
        KeywordCase{"two_words", "report draft", {"report", "draft"}, kJoinAnd},
        KeywordCase{"bar_keeps_inner_space", "alpha|beta gamma", {"alpha", "beta gamma"}, kJoinOr},
        KeywordCase{"ideographic_space", "\xE6\x8A\xA5\xE5\x91\x8A\xE3\x80\x80" "draft", {"\xE6\x8A\xA5\xE5\x91\x8A", "draft"}, kJoinAnd},
        KeywordCase{"ideographic_space_around_bar", "\xE3\x80\x80" "a\xE3\x80\x80|\xE3\x80\x80" "b", {"a", "b"}, kJoinOr},
        KeywordCase{"empty", "", {}, kJoinAnd},
        KeywordCase{"only_spaces", "   \t ", {}, kJoinAnd},
        KeywordCase{"repeated_spaces", "  a   b  ", {"a", "b"}, kJoinAnd},
        KeywordCase{"empty_alternatives_dropped", "|a||  |b|", {"a", "b"}, kJoinOr},
        KeywordCase{"tab_inside_a_term_stays", "a\tb", {"a\tb"}, kJoinAnd},
        KeywordCase{"no_break_space_trimmed", "\xC2\xA0x\xC2\xA0|y", {"x", "y"}, kJoinOr},
        KeywordCase{"quotes_and_operators_are_plain_text", "\"a\" OR b*", {"\"a\"", "OR", "b*"}, kJoinAnd}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::service
