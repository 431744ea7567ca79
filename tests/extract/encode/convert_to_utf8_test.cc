#include "extract/encode/convert_to_utf8.h"

#include <gtest/gtest.h>

#include <cctype>

#include "extract/encode/charset_bytes.h"
#include "extract/encode/detection_corpus.h"
#include "extract/util/codepage/iconv_decoder.h"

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
  const auto usable = [](const std::string& name) { return IconvCanOpen(IconvCharsetName(name)); };
  EXPECT_EQ(ChooseCharset(GetParam().candidates, usable), GetParam().expected);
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
        ChoiceCase{"unopenable_passed_over", {{"IBM420_ltr", 60}, {"GB18030", 20}}, "GB18030"},
        ChoiceCase{"unopenable_tie_passed_over", {{"IBM424_rtl", 40}, {"GB18030", 40}}, "GB18030"},
        ChoiceCase{"only_unopenable", {{"IBM420_ltr", 60}, {"IBM420_rtl", 50}}, ""},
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
        ConvertCase{"empty", "", ""},
        // Short texts that ICU alone misreads (an EBCDIC page iconv cannot open, a single-byte page).
        ConvertCase{"short_gbk_line", FromUtf8("国家图书馆藏书目录 walrusword", "GBK"), "国家图书馆藏书目录 walrusword"},
        ConvertCase{"short_utf8", "国家图", "国家图"},
        // Cut inside its last character: the conversion stops, so the bytes stay as they are.
        ConvertCase{"utf8_cut_in_last_character", "国家图\xE5\x9B", "国家图\xE5\x9B"},
        ConvertCase{"utf8_with_a_surrogate", "国家图\xED\xA0\x80", "国家图\xED\xA0\x80"},
        ConvertCase{"short_shift_jis", FromUtf8("ターでファイル", "SHIFT_JIS"), "ターでファイル"},
        ConvertCase{"utf16le_with_mark", "\xFF\xFE" + FromUtf8("国家图书馆 walrus", "UTF-16LE"), "\uFEFF国家图书馆 walrus"},
        ConvertCase{"utf16be_with_mark", "\xFE\xFF" + FromUtf8("国家图书馆 walrus", "UTF-16BE"), "\uFEFF国家图书馆 walrus"}),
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

TEST(ConvertToUtf8, LongTextDetectedOnItsSampleIsConvertedWhole) {
  std::string utf8;
  while (utf8.size() < 3 * kSampleBytes) utf8 += kChinese;
  EXPECT_EQ(ConvertToUtf8(FromUtf8(utf8, "GBK")).text, utf8);
}

TEST(ConvertToUtf8, LongUtf8IsGivenBackAsItIs) {
  std::string utf8 = "\xEF\xBB\xBF";  // a byte-order mark stays, as a conversion keeps it
  while (utf8.size() < 3 * kSampleBytes) utf8 += kChinese + " walrus\r\n";
  EXPECT_EQ(ConvertToUtf8(utf8).text, utf8);
  // Cut inside a character past the sample: converting stops, detection on everything finds
  // UTF-8 again, and the bytes stay as they are.
  const std::string cut = utf8 + "\xE5\x9B";
  EXPECT_EQ(ConvertToUtf8(cut).text, cut);
}

TEST(ConvertToUtf8, TextThatTheSampleMisreadsIsDetectedAgainWhole) {
  // An ASCII sample lets any ASCII-compatible set through; the Chinese after it does not convert
  // as that set, so detection runs again on all the bytes.
  const std::string utf8 = std::string(2 * kSampleBytes, 'a') + " " + kChinese;
  EXPECT_EQ(ConvertToUtf8(FromUtf8(utf8, "GBK")).text, utf8);
}

TEST(LeadingSample, EndsOnACharacterBoundaryWithAnEvenLength) {
  // Spaces between the sentences: a cut needs an ASCII byte near the limit to find a boundary.
  const std::string gbk = FromUtf8(std::string(100, 'x') + kChinese + " 1 " + kChinese + " 2 " + kChinese, "GBK");
  for (std::size_t limit = 101; limit < 700; ++limit) {
    SCOPED_TRACE(limit);
    const std::string_view sample = LeadingSample(gbk, limit);
    ASSERT_LE(sample.size(), limit);
    EXPECT_EQ(sample.size() % 2, 0u);
    EXPECT_TRUE(codepage::IconvToUtf8(sample, "GBK", codepage::OnInvalid::kStop)->complete);
  }
  EXPECT_EQ(LeadingSample("short", 100), "short");
}

// Rows of the detection table that must hold: ours reads them all, where ICU alone or uchardet
// alone misses some (bench_encoding prints the whole table).
struct TableCase {
  const char* label;
  std::size_t bytes;
};

class DetectionTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(DetectionTableTest, ReadsEverySample) {
  for (const auto& row : testing::EncodingRows()) {
    if (std::string(row.label) != GetParam().label) continue;
    for (const auto& sample : testing::SamplesOf(row, GetParam().bytes, 12)) {
      EXPECT_EQ(ConvertToUtf8(sample.bytes).text, sample.original) << row.label;
    }
    return;
  }
  FAIL() << "no row " << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DetectionTableTest,
    ::testing::Values(TableCase{"UTF-8", 10}, TableCase{"GB18030", 30}, TableCase{"Big5", 30},
                      TableCase{"Shift_JIS", 30}, TableCase{"EUC-KR", 30}, TableCase{"UTF-16LE+BOM", 10},
                      TableCase{"UTF-16LE+BOM", 2000}, TableCase{"UTF-16BE", 2000},
                      TableCase{"Windows-1251", 30}, TableCase{"Windows-1252", 100}),
    [](const auto& info) {
      std::string name = std::string(info.param.label) + "_" + std::to_string(info.param.bytes);
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace quorvel::extract::encode
