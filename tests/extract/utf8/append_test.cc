/*
 * Checks the UTF-8 writers on single code points and on UTF-16 text, where anything that is no
 * scalar value must come out as U+FFFD.
 */
#include "extract/util/utf8/append.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::extract::utf8 {
namespace {

struct CodePointCase {
  char32_t c;
  const char* want;
};

class CodePoints : public ::testing::TestWithParam<CodePointCase> {};

TEST_P(CodePoints, AreWrittenInOneToFourBytes) {
  // The text already present must survive, as the function appends.
  std::string out = "x";
  AppendCodePoint(out, GetParam().c);
  EXPECT_EQ(out, std::string("x") + GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CodePoints,
    ::testing::Values(CodePointCase{U'A', "A"}, CodePointCase{0x7FF, "\xDF\xBF"}, CodePointCase{0x4E2D, "\xE4\xB8\xAD"},
                      CodePointCase{0x1F600, "\xF0\x9F\x98\x80"},
                      // no scalar value: a lone surrogate, past the last code point
                      CodePointCase{0xD800, "\xEF\xBF\xBD"}, CodePointCase{0x110000, "\xEF\xBF\xBD"}));

TEST(AppendUtf16, PairsSurrogatesAndReplacesUnpairedOnes) {
  std::string out;
  // The literal is split before b because a hex escape would otherwise take it as a further digit.
  AppendUtf16(out, u"a\U0001F600\xD800" u"b\xDC00");
  EXPECT_EQ(out, "a\xF0\x9F\x98\x80\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(FromUtf16(std::u16string(1, u'\0')), std::string(1, '\0'));  // a NUL is text like any other
}

}  // namespace
}  // namespace quorvel::extract::utf8
