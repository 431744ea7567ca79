/*
 * Checks that LimitNesting flattens HTML nested beyond a given depth without losing text. The
 * table compares the rewritten markup exactly, including input that has to stay as it is, such as
 * scripts and comments. Two very large inputs then go through HtmlToText, which must still give
 * their text.
 */
#include "extract/html/nesting_guard.h"

#include <gtest/gtest.h>

#include "extract/html/html_to_text.h"

namespace quorvel::extract::html {
namespace {

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Case {
  const char* label;
  std::string html;
  // Elements that may be open at once. With 2, the third of three nested div tags is dropped
  // together with its own end tag, while the x inside stays. Tags with an optional end tag, such
  // as p and li, do not count.
  std::size_t max_depth;
  std::string expected;
};

class LimitNestingTest : public ::testing::TestWithParam<Case> {};

TEST_P(LimitNestingTest, DropsOnlyTagsBeyondTheDepth) {
  EXPECT_EQ(LimitNesting(GetParam().html, GetParam().max_depth), GetParam().expected);
}

// A slash that ends an unquoted value belongs to the value, so the a element stays open.
// Attributes are cut to 64: of 71 the last 7 go, but a tag that never closes keeps all 70.
INSTANTIATE_TEST_SUITE_P(
    Table, LimitNestingTest,
    ::testing::Values(
        Case{"shallow_unchanged", "<div><b>x</b></div>", 2, "<div><b>x</b></div>"},
        Case{"deep_flattened", "<div><div><div>x</div></div></div>y", 2, "<div><div>x</div></div>y"},
        Case{"optional_end_tags_uncounted", "<p>a<p>b<li>c<br><img src=x>d", 1, "<p>a<p>b<li>c<br><img src=x>d"},
        Case{"quoted_bracket_in_attribute", "<div title='a>b'><div title=\"c>d\">x", 1,
             "<div title='a>b'>x"},
        Case{"raw_text_kept", "<div><script>if (a<b) {}</div></script>z", 1,
             "<div><script>if (a<b) {}</div></script>z"},
        Case{"comments_kept", "<div><!-- <div><div> -->x", 1, "<div><!-- <div><div> -->x"},
        Case{"self_closing_in_svg", "<svg><path/><path/><g>x</g></svg>", 2,
             "<svg><path/><path/><g>x</g></svg>"},
        Case{"unterminated_tag", "<div><div title=\"open", 1, "<div>"},
        Case{"slash_in_unquoted_value_is_no_self_closing", "<svg><a href=x/><b>t</b></a></svg>", 3,
             "<svg><a href=x/><b>t</b></a></svg>"},
        Case{"attributes_cut_to_the_limit", "<p" + Repeat(" a=1", 70) + " last='>'/>t", 9,
             "<p" + Repeat(" a=1", 64) + " />t"},
        Case{"unterminated_tag_keeps_its_attributes", "<p" + Repeat(" a", 70), 9, "<p" + Repeat(" a", 70)}),
    [](const auto& info) { return info.param.label; });

TEST(LimitNesting, TagsWithThousandsOfAttributesKeepTheirText) {
  std::string attrs;
  // Each value holds a quoted bracket, so a scan that ended the tag at the first one would spill
  // attributes into the text.
  for (int i = 0; i < 40000; ++i) attrs += " a" + std::to_string(i) + "=\"v>\"";
  EXPECT_EQ(HtmlToText("<p" + attrs + ">after</p" + attrs + ">", {}), "after\n");
}

TEST(LimitNesting, DeepPagesParseInLinearTimeAndKeepTheirText) {
  std::string html = Repeat("<div><span>", 100000) + "deep text" + Repeat("</span></div>", 100000);
  std::string text = HtmlToText(html, {});
  EXPECT_EQ(text, "deep text\n");
}

}  // namespace
}  // namespace quorvel::extract::html
