/*
 * Runs HTML pages through the converters and checks the plain text that comes out. The fixture
 * table feeds files to ConvertText and looks for fragments that must or must not appear, so the
 * layout between them is left open. Other tests cover a file that cannot be opened and a very
 * large page given to StripText. AnswerOf wraps these calls and hands a failure back in the error
 * field.
 */
#include "extract/html/html.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/answer_of.h"

namespace quorvel::extract::html {
namespace {

const std::string kDir = QUORVEL_FIXTURES "/html/";

struct PageCase {
  const char* file;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

const std::vector<std::string> kPageText = {
    "文档搜索 Document Search",
    "春眠不觉晓，处处闻啼鸟。",
    "The quick brown fox jumps over the lazy dog.",
    "See the user manual 用户手册 for details.",
    "first item 第一项",
    "cell one 单元格二",
};
// Link targets, scripts, styles and the head never reach the text; nor do decorations.
const std::vector<std::string> kNeverText = {"example.invalid", "script text", "color", "标题",
                                             "* first", "==="};

class HtmlPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(HtmlPageTest, GivesTheReadableText) {
  TextResult r = AnswerOf([&] { return ConvertText(kDir + GetParam().file); });
  EXPECT_EQ(r.error, "");
  for (const auto& s : GetParam().present) EXPECT_NE(r.text.find(s), std::string::npos) << s << "\n" << r.text;
  for (const auto& s : GetParam().absent) EXPECT_EQ(r.text.find(s), std::string::npos) << s << "\n" << r.text;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, HtmlPageTest,
    ::testing::Values(PageCase{"utf8.html", kPageText, kNeverText},
                      PageCase{"gbk-meta.html", kPageText, kNeverText},
                      PageCase{"gbk-nometa.html", kPageText, kNeverText},
                      // Damaged pages give what can be read, never an error.
                      PageCase{"truncated.html", {"春眠不觉晓"}, {"script text"}},
                      PageCase{"corrupted.html", {"春眠不觉晓"}, {"script text"}}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so
      // gbk-meta.html becomes gbk_meta_html.
      std::string name = info.param.file;
      for (char& c : name) if (c == '.' || c == '-') c = '_';
      return name;
    });

TEST(HtmlConvertText, MissingFileIsTheOpeningError) {
  TextResult r = AnswerOf([&] { return ConvertText(kDir + "no-such-page.html"); });
  EXPECT_EQ(r.text, "");
  EXPECT_NE(r.error.find("No such file"), std::string::npos) << r.error;
}

TEST(HtmlStripText, HasNoTextLimit) {
  // Each round adds 21 bytes of UTF-8, so the loop stops after 61905 rounds with 1300005 bytes of
  // text behind the tag. THE END comes last, so a cut at any length would lose it.
  std::string big = "<p>";
  while (big.size() < 1300000) big += "长文本 long text. ";
  TextResult r = AnswerOf([&] { return StripText(big + "THE END</p>"); });
  EXPECT_GT(r.text.size(), 1300000u);
  EXPECT_NE(r.text.find("THE END"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::extract::html
