/*
 * Checks conversion to UTF-8 through iconv, one-off and with a reusable decoder, and the lookup of
 * single characters in single-byte code pages. A charset that cannot be opened is an error, while
 * invalid input still gives a result, with replacement characters when the caller asks for
 * kReplace. The cases also cover output that outgrows its input and a decoder used again after a
 * cut sequence.
 */
#include "extract/util/codepage/iconv_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "extract/encode/charset_bytes.h"
#include "extract/util/codepage/single_byte.h"

namespace quorvel::extract::codepage {
namespace {

const std::string kChinese =
    "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。床前明月光，疑是地上霜。举头望明月，低头思故乡。";

TEST(IconvToUtf8, UnknownCharsetIsAnOpeningError) {
  auto r = IconvToUtf8("abc", "NO-SUCH-CHARSET", OnInvalid::kStop);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().text.find("NO-SUCH-CHARSET"), std::string::npos);
}

TEST(IconvToUtf8, ReplaceModeGoesOnAfterInvalidBytes) {
  // The literal is split because "b" would be read as one more hex digit of \xFF. The last two
  // bytes are a cut three-byte sequence and together give one replacement, not two.
  auto r = IconvToUtf8("a\xFF" "b\xE4\xBD", "UTF-8", OnInvalid::kReplace);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->text, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(IconvToUtf8, ManyInvalidBytesAreReplacedInOnePass) {
  // Each of the 200000 bytes is replaced; the output grows by doubling, not per byte.
  std::string bad(200000, '\xFF');
  auto r = IconvToUtf8(bad + "end", "UTF-8", OnInvalid::kReplace);
  ASSERT_TRUE(r.has_value());
  // A replacement takes three bytes in UTF-8, so 200000 bad bytes and "end" make 600003 bytes.
  EXPECT_EQ(r->text.size(), 3 * bad.size() + 3);
  EXPECT_EQ(r->text.substr(r->text.size() - 6), "\xEF\xBF\xBD" "end");
}

TEST(IconvToUtf8, GrowsTheOutputForExpandingConversions) {
  // The ASCII part keeps its size and only the Chinese grows, from two bytes a character to three:
  // 20192 bytes in, 20288 out, with the growth at the very end.
  std::string gbk = extract::testing::FromUtf8(std::string(20000, 'x') + kChinese, "GBK");
  auto r = IconvToUtf8(gbk + extract::testing::FromUtf8(kChinese, "GBK"), "GBK", OnInvalid::kStop);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->complete);
  EXPECT_EQ(r->text, std::string(20000, 'x') + kChinese + kChinese);
}

TEST(IconvDecoder, IncompleteTailIsOneReplacementAndTheDecoderIsReusable) {
  auto decoder = IconvDecoder::Open("GB18030");
  ASSERT_TRUE(decoder.has_value());
  std::string out;
  // D6 D0 is a whole character; 81 30 is the first half of a four-byte code and becomes a single
  // U+FFFD.
  EXPECT_TRUE(decoder->Append("\xD6\xD0\x81\x30", OnInvalid::kReplace, out));
  EXPECT_EQ(out, "\u4E2D\uFFFD");
  // The cut 81 30 must not be joined to these bytes, and the new text goes after what out already
  // holds.
  EXPECT_TRUE(decoder->Append("\xCE\xC4", OnInvalid::kReplace, out));
  EXPECT_EQ(out, "\u4E2D\uFFFD\u6587");
}

// For a byte the page leaves undefined, utf8 is empty but code_point is U+FFFD.
struct PageCase {
  const char* page;
  std::uint8_t byte;
  const char* utf8;  // empty: undefined in the page
  char32_t code_point;
};

class SingleBytePages : public ::testing::TestWithParam<PageCase> {};

TEST_P(SingleBytePages, GiveEachByteItsCharacter) {
  const SingleByteCodePage& page = SingleByteCodePage::Named(GetParam().page);
  EXPECT_EQ(page.Utf8(GetParam().byte), GetParam().utf8);
  EXPECT_EQ(page.CodePoint(GetParam().byte), GetParam().code_point);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SingleBytePages,
    ::testing::Values(PageCase{"CP1252", 0x80, "\u20AC", 0x20AC}, PageCase{"CP1252", 0x81, "", 0xFFFD},
                      PageCase{"CP1252", 'A', "A", 'A'}, PageCase{"ISO-8859-1", 0x80, "\u0080", 0x80},
                      PageCase{"CP1251", 0xC0, "\u0410", 0x410}, PageCase{"CP1251", 0x98, "", 0xFFFD},
                      // a base letter held back for a combining mark still comes out alone
                      PageCase{"CP1255", 0xE0, "\u05D0", 0x5D0}));

TEST(SingleByteCodePage, UnknownPageIsNone) {
  // Find reports an unknown page with a null pointer, Named with an exception.
  EXPECT_EQ(SingleByteCodePage::Find("NO-SUCH-PAGE"), nullptr);
  EXPECT_THROW(SingleByteCodePage::Named("NO-SUCH-PAGE"), std::runtime_error);
}

}  // namespace
}  // namespace quorvel::extract::codepage
