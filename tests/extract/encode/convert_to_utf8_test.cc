#include "extract/encode/convert_to_utf8.h"

#include <gtest/gtest.h>

#include "extract/encode/charset_bytes.h"

namespace quorvel::extract::encode {
namespace {

using testing::FromUtf8;

const std::string kChinese =
    "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。床前明月光，疑是地上霜。举头望明月，低头思故乡。"
    "白日依山尽，黄河入海流。欲穷千里目，更上一层楼。文档搜索服务在本机上查找文件的名称和内容。";

struct ChoiceCase {
  const char* label;
  std::vector<CharsetCandidate> candidates;
  std::string expected;
};

class ChooseCharsetTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseCharsetTest, PicksByConfidence) {
  EXPECT_EQ(ChooseCharset(GetParam().candidates), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChooseCharsetTest,
    ::testing::Values(
        ChoiceCase{"highest", {{"UTF-8", 80}, {"ISO-8859-1", 30}}, "UTF-8"},
        ChoiceCase{"later_higher", {{"ISO-8859-1", 20}, {"Big5", 60}}, "Big5"},
        ChoiceCase{"first_of_equals", {{"Big5", 40}, {"EUC-KR", 40}}, "Big5"},
        ChoiceCase{"gb18030_wins_tie", {{"Big5", 40}, {"GB18030", 40}, {"EUC-JP", 40}}, "GB18030"},
        ChoiceCase{"gb_dash_18030_wins_tie", {{"Big5", 40}, {"GB-18030", 40}}, "GB-18030"},
        ChoiceCase{"gb18030_lower_loses", {{"Big5", 41}, {"GB18030", 40}}, "Big5"},
        ChoiceCase{"all_zero", {{"GB18030", 0}, {"UTF-8", 0}}, ""},
        ChoiceCase{"none", {}, ""}),
    [](const auto& info) { return info.param.label; });

TEST(IconvCharsetName, RenamesWhatIconvSpellsOtherwise) {
  EXPECT_EQ(IconvCharsetName("GB-18030"), "GB18030");
  EXPECT_EQ(IconvCharsetName("GB18030"), "GB18030");
  EXPECT_EQ(IconvCharsetName("windows-1252"), "CP1252");
  EXPECT_EQ(IconvCharsetName("Big5"), "Big5");
  EXPECT_EQ(IconvCharsetName(""), "");
}

struct ConvertCase {
  const char* label;
  std::string input;
  std::string expected;
};

class ConvertToUtf8Test : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertToUtf8Test, DetectsAndConverts) {
  TextResult r = ConvertToUtf8(GetParam().input);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertToUtf8Test,
    ::testing::Values(
        ConvertCase{"utf8_unchanged", kChinese, kChinese},
        ConvertCase{"gbk", FromUtf8(kChinese, "GBK"), kChinese},
        ConvertCase{"gb18030", FromUtf8(kChinese + "𠀀", "GB18030"), kChinese + "𠀀"},
        ConvertCase{"latin", FromUtf8("Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e, na\u00efve fa\u00e7ade", "CP1252"),
                    "Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e, na\u00efve fa\u00e7ade"},
        ConvertCase{"empty", "", ""}),
    [](const auto& info) { return info.param.label; });

TEST(ConvertToUtf8, ConversionStoppingHalfWayGivesTheBytesUnchangedWithoutError) {
  // GBK text cut inside its last character: detected as GB18030, but iconv stops at the tail.
  std::string gbk = FromUtf8(kChinese, "GBK");
  std::string cut = gbk + "\xB0";
  ASSERT_EQ(ChooseCharset(DetectCharsets(cut)), "GB18030");
  TextResult r = ConvertToUtf8(cut);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text, cut);
}

}  // namespace
}  // namespace quorvel::extract::encode
