/*
 * Two tables of cases check how search text is split and when a request is refused before a
 * search. One gives a text to parseKeyword and compares the terms and the joiner, the other
 * changes a default request and expects CheckSearchLimits to allow it or to refuse it with a set
 * message. Each row's name becomes part of the test's name, so names must be unique within a table
 * and hold only letters, digits and underscores.
 */
#include "service/search_keyword.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "service/messages.h"

namespace quorvel::service {
namespace {

struct KeywordCase {
  const char* name;
  std::string text;
  std::vector<std::string> terms;
  std::string_view joiner;
};

// gtest finds this through the type's namespace and prints the name on failure. Without it, the
// raw bytes of the case would be shown.
void PrintTo(const KeywordCase& c, std::ostream* os) { *os << c.name; }

class ParseKeywordTest : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(ParseKeywordTest, SplitsTrimsAndJoins) {
  const Keywords got = parseKeyword(GetParam().text);
  EXPECT_EQ(got.terms, GetParam().terms);
  EXPECT_EQ(got.joiner, GetParam().joiner);
}

// A bar anywhere makes the bars the only separators, so "beta gamma" stays one term. A tab is
// trimmed at the ends of a term but does not split: "a\tb" is one term, yet blanks and a tab alone
// give none. The literal before "draft" is closed early because d is a hex digit and would be read
// as part of the escape.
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

// Terms(3, "|") gives "t0|t1|t2". The terms all differ, so the count holds even if equal terms
// were merged.
std::string Terms(int n, const char* separator) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? separator : "") + std::string("t") + std::to_string(i);
  return out;
}

struct LimitCase {
  const char* name;
  std::function<void(bean::SearchInfo&)> set;
  const char* refused;  // nullptr: allowed
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class CheckSearchLimitsTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(CheckSearchLimitsTest, RefusesWorkThatWouldNotBeBounded) {
  bean::SearchInfo request;
  GetParam().set(request);
  const Expected<void> got = CheckSearchLimits(request);
  if (!GetParam().refused) {
    EXPECT_TRUE(got) << got.error().text;
  } else {
    // Stops here on an allowed request, which has no error to read below.
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, GetParam().refused);
  }
}

using bean::SearchInfo;
using namespace std::string_literals;

// 64 terms or folders pass and 65 are refused. With "  |  |" between 64 terms there are 63 blank
// pieces too, 127 in all, and the request still passes. The texts with a zero byte need the s
// suffix: as a plain literal "a\0b" would end at the zero and arrive as "a".
INSTANTIATE_TEST_SUITE_P(
    Table, CheckSearchLimitsTest,
    ::testing::Values(
        LimitCase{"empty", [](SearchInfo&) {}, nullptr},
        LimitCase{"64_keywords", [](SearchInfo& r) { r.Keyword = Terms(64, " "); }, nullptr},
        LimitCase{"65_keywords", [](SearchInfo& r) { r.Keyword = Terms(65, " "); }, msg::kTooManyTerms},
        LimitCase{"65_alternatives", [](SearchInfo& r) { r.Keyword = Terms(65, "|"); }, msg::kTooManyTerms},
        LimitCase{"65_ideographic_spaces", [](SearchInfo& r) { r.Keyword = Terms(65, "\xE3\x80\x80"); },
                  msg::kTooManyTerms},
        // empty pieces are no terms
        LimitCase{"64_with_blanks_between", [](SearchInfo& r) { r.Keyword = Terms(64, "  |  |"); }, nullptr},
        LimitCase{"65_name_keywords", [](SearchInfo& r) { r.FileName = Terms(65, " "); }, msg::kTooManyTerms},
        LimitCase{"65_folder_keywords", [](SearchInfo& r) { r.FolderKeyword = Terms(65, " "); }, msg::kTooManyTerms},
        LimitCase{"400000_keywords", [](SearchInfo& r) { r.Keyword = Terms(400000, " "); }, msg::kTooManyTerms},
        LimitCase{"64_dirs", [](SearchInfo& r) { r.Dirs.assign(64, "/home/u"); }, nullptr},
        LimitCase{"65_dirs", [](SearchInfo& r) { r.Dirs.assign(65, "/home/u"); }, msg::kTooManyDirs},
        LimitCase{"nul_in_keyword", [](SearchInfo& r) { r.Keyword = "a\0b"s; }, msg::kNulInKeyword},
        LimitCase{"nul_alone", [](SearchInfo& r) { r.Keyword = "\0"s; }, msg::kNulInKeyword},
        LimitCase{"nul_in_file_name", [](SearchInfo& r) { r.FileName = "x\0"s; }, msg::kNulInKeyword},
        LimitCase{"nul_in_folder_keyword", [](SearchInfo& r) { r.FolderKeyword = "\0x"s; }, msg::kNulInKeyword},
        LimitCase{"nul_in_tag", [](SearchInfo& r) { r.Tag = "t\0"s; }, msg::kNulInKeyword},
        LimitCase{"nul_in_a_dir", [](SearchInfo& r) { r.Dirs = {"/a", "/b\0"s}; }, msg::kNulInKeyword},
        // other members are not keywords
        LimitCase{"many_types", [](SearchInfo& r) { r.FileExts.assign(100, "txt"); }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::service
