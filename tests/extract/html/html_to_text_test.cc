/*
 * Checks the exact text HtmlToText makes of small HTML snippets, white space and final line break
 * included. One table compares whole outputs, with and without decorations such as heading
 * underlines and bullets. A second table asks only that words divided by nothing but tags stay
 * apart, and compares them after Words has evened out the separators.
 */
#include "extract/html/html_to_text.h"

#include <gtest/gtest.h>

#include "extract/answer_of.h"

namespace quorvel::extract::html {
namespace {

struct Case {
  const char* label;
  const char* html;
  // False keeps the marks: a heading is underlined with one sign per character, so 标题 T, four
  // characters in eight bytes, gets four equals signs.
  bool text_only;
  const char* expected;
};

class HtmlToTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(HtmlToTextTest, Converts) {
  EXPECT_EQ(HtmlToText(GetParam().html, TextOptions{.text_only = GetParam().text_only}),
            GetParam().expected);
}

// The literals in the last row are split before the letter b because b is a hex digit and would
// otherwise be read as part of the escape. The stray FF byte becomes U+FFFD, the bytes EF BF BD,
// and the text on both sides survives.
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

class HtmlSeparatorTest : public ::testing::TestWithParam<const char*> {};

// A tag not treated as a separator would show up as alphabravo. Blocks end in a line break and
// cells are parted by a space, so Words has to fold both into single spaces.
TEST_P(HtmlSeparatorTest, KeepsBlocksAndCellsApart) {
  EXPECT_EQ(Words(HtmlToText(GetParam(), TextOptions{.text_only = true})), "alpha bravo charlie") << GetParam();
}

INSTANTIATE_TEST_SUITE_P(
    Table, HtmlSeparatorTest,
    ::testing::Values("<p>alpha</p><p>bravo</p><p>charlie</p>", "<div>alpha</div><div>bravo</div>charlie",
                      "alpha<br>bravo<br/>charlie", "<ul><li>alpha</li><li>bravo</li></ul><ol><li>charlie</ol>",
                      "<h1>alpha</h1><h2>bravo</h2><h6>charlie</h6>",
                      "<table><tr><td>alpha</td><td>bravo</td></tr><tr><th>charlie</th></tr></table>",
                      "<table><tr><td>alpha<td>bravo</table>charlie", "<dl><dt>alpha</dt><dd>bravo</dd></dl>charlie",
                      "<blockquote>alpha</blockquote><pre>bravo</pre><section>charlie</section>",
                      "<menu><li>alpha</li></menu><fieldset><legend>bravo</legend>charlie</fieldset>",
                      "<select><option>alpha</option><option>bravo</option></select><hgroup>charlie</hgroup>",
                      "<header>alpha</header><article>bravo</article><footer>charlie</footer>"));

}  // namespace
}  // namespace quorvel::extract::html
