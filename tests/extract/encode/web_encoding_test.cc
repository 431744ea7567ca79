/*
 * Pins how encoding labels resolve to names and how bytes decode under such a name. These are two
 * steps: LookupEncodingLabel turns a page's label into a name, and DecodeWebEncoding takes that
 * name; either gives no value when it does not know its argument.
 */
#include "extract/encode/web_encoding.h"

#include <gtest/gtest.h>

#include "extract/encode/charset_bytes.h"

namespace quorvel::extract::encode {
namespace {

TEST(LookupEncodingLabel, ResolvesLabelsIgnoringCaseAndSpace) {
  const std::pair<const char*, const char*> cases[] = {
      {" GB2312 ", "GBK"},           {"gbk", "GBK"},         {"GB18030", "gb18030"},
      {"latin1", "windows-1252"},    {"UTF8", "UTF-8"},      {"shift_jis", "Shift_JIS"},
      {"iso-8859-1", "windows-1252"}, {"big5", "Big5"},      {"utf-16", "UTF-16LE"},
  };
  for (const auto& [label, name] : cases) {
    auto found = LookupEncodingLabel(label);
    ASSERT_TRUE(found.has_value()) << label;
    EXPECT_EQ(*found, name) << label;
  }
  EXPECT_FALSE(LookupEncodingLabel("no-such-label").has_value());
  EXPECT_FALSE(LookupEncodingLabel("").has_value());
}

TEST(DecodeWebEncoding, DecodesWithTheWebSupersets) {
  // "镕" is in GBK but not in GB2312: a page labelled gb2312 must still decode it.
  std::string text = "中文网页镕";
  auto r = DecodeWebEncoding(testing::FromUtf8(text, "GBK"), *LookupEncodingLabel("gb2312"));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(*r, text);

  // Byte 0x80 is the euro sign in windows-1252, but a control character in ISO-8859-1.
  auto latin = DecodeWebEncoding("caf\xE9 \x80", "windows-1252");
  ASSERT_TRUE(latin.has_value());
  EXPECT_EQ(*latin, "caf\u00e9 \u20ac");
}

TEST(DecodeWebEncoding, InvalidBytesBecomeReplacementCharacters) {
  // The literal is split because the "e" of "end" would otherwise be read as another hex digit of
  // the escape.
  auto r = DecodeWebEncoding("ok\xFF" "end", "UTF-8");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "ok\xEF\xBF\xBD" "end");
}

TEST(DecodeWebEncoding, SpecialEncodingsAndUnknownNames) {
  EXPECT_EQ(*DecodeWebEncoding("anything", "replacement"), "\xEF\xBF\xBD");
  // Bytes from 0x80 up move to the private use area: 0x80 + 0xF700 = U+F780, which is EF 9E 80 in
  // UTF-8.
  EXPECT_EQ(*DecodeWebEncoding("a\x80", "x-user-defined"), "a\xEF\x9E\x80");
  EXPECT_FALSE(DecodeWebEncoding("abc", "no-such-encoding").has_value());
}

}  // namespace
}  // namespace quorvel::extract::encode
