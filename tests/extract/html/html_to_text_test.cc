#include "extract/html/html_to_text.h"

#include <gtest/gtest.h>

namespace quorvel::extract::html {
namespace {

struct Case {
  const char* label;
  const char* html;
  bool text_only;
  const char* expected;
};

class HtmlToTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(HtmlToTextTest, Converts) {
  EXPECT_EQ(HtmlToText(GetParam().html, TextOptions{.text_only = GetParam().text_only}),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HtmlToTextTest,
    ::testing::Values(
        Case{"link_text_without_target", "<p>go <a href='http://x.invalid/'>home</a> now</p>", true,
             "go home now\n"},
        Case{"white_space_collapses", "<p>  a \n\t b  </p>", true, "a b\n"},
        Case{"blocks_and_breaks", "<div>one</div><div>two<br>three</div>", true, "one\ntwo\nthree\n"},
        Case{"pre_keeps_spaces", "<pre>a  b\n c</pre>", true, "a  b\n c\n"},
        Case{"entities_decoded", "<p>&lt;tag&gt; &amp; &#20013;&#25991;</p>", true, "<tag> & 中文\n"},
        Case{"hidden_parts_dropped",
             "<html><head><title>t</title><style>s{}</style></head><body><script>x()</script>"
             "<!-- note -->shown</body></html>",
             true, "shown\n"},
        Case{"table_cells_separated", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
             true, "a b\nc\n"},
        Case{"text_only_drops_decorations", "<h1>Title</h1><p><b>bold</b> <em>it</em></p><ul><li>x</li></ul>",
             true, "Title\nbold it\nx\n"},
        Case{"decorations_kept", "<h1>标题 T</h1><h2>Sub</h2><p><b>bold</b> <em>it</em></p><ul><li>x</li></ul>",
             false, "标题 T\n====\nSub\n---\n*bold* _it_\n* x\n"},
        Case{"invalid_utf8_is_replaced", "<p>a\xFF" "b</p>", true, "a\xEF\xBF\xBD" "b\n"}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace quorvel::extract::html
