#include "extract/mobi/mobi.h"

// The layout table names only the fields each case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include <variant>

#include "extract/answer_of.h"
#include "extract/mobi/book_builder.h"

namespace quorvel::extract::mobi {
namespace {

using testing::Be;
using testing::BookLayout;
using testing::BuildBook;

const std::string kDir = QUORVEL_FIXTURES "/mobi/";

std::string FromBytes(const std::string& book) { return Mobi2Text(ByteReader(book)); }

class MobiFixtureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MobiFixtureTest, GivesTheBookText) {
  TextResult r = AnswerOf([&] { return ConvertText(kDir + GetParam()); });
  EXPECT_EQ(r.error, "");
  for (const char* s : {"第1章 春眠不觉晓，处处闻啼鸟。", "Chapter 6: The quick brown fox jumps over the lazy dog.",
                        "See the appendix 附录.", "床前明月光，疑是地上霜。", "THE END 全书完"}) {
    EXPECT_NE(r.text.find(s), std::string::npos) << s << "\n" << r.text;
  }
  // Link targets are dropped; trailing entries of the records never reach the text.
  EXPECT_EQ(r.text.find("example.invalid"), std::string::npos);
  EXPECT_EQ(r.text.find("QZ"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Books, MobiFixtureTest,
                         ::testing::Values("palmdoc.mobi", "huffcdic.azw", "plain.azw3"),
                         [](const auto& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

struct DamagedCase {
  const char* file;
  const char* error;  // expected start of the error; nullptr: raises "file issue"
};

class MobiDamagedTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(MobiDamagedTest, FailsWithoutText) {
  if (GetParam().error == nullptr) {
    try {
      ConvertText(kDir + GetParam().file);
      FAIL() << "no failure raised";
    } catch (const ExtractFailure& f) {
      EXPECT_STREQ(f.what(), kFileIssue);
    }
    return;
  }
  TextResult r = AnswerOf([&] { return ConvertText(kDir + GetParam().file); });
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.error.rfind(GetParam().error, 0), 0u) << r.error;
}

INSTANTIATE_TEST_SUITE_P(
    Copies, MobiDamagedTest,
    ::testing::Values(
        DamagedCase{"truncated-header.mobi", "unable to read PDB header: unable to read PDB header: unexpected EOF"},
        DamagedCase{"truncated-text.mobi", "unable to read text: unexpected EOF"},
        DamagedCase{"corrupted-offsets.mobi", "unable to read text: unexpected EOF"},
        DamagedCase{"corrupted-lz77.mobi", nullptr},
        DamagedCase{"no-such-book.mobi", "error opening '"}),
    [](const auto& info) {
      std::string n = info.param.file;
      n = n.substr(0, n.find('.'));
      for (char& c : n) if (c == '-') c = '_';
      return n;
    });

TEST(MobiDamaged, InvalidHuffmanTablesLeaveTheBookWithoutText) {
  TextResult r = AnswerOf([&] { return ConvertText(kDir + "corrupted-huff.azw"); });
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text, "");
}

struct LayoutCase {
  const char* label;
  BookLayout layout;
  std::string text;   // expected text (before the dispatcher's clean-up)
  std::string error;  // expected error
};

class MobiLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MobiLayoutTest, ReadsTheRecordsTheHeadersName) {
  TextResult r = AnswerOf([&] { return FromBytes(BuildBook(GetParam().layout)); });
  EXPECT_EQ(r.error, GetParam().error);
  EXPECT_EQ(r.text, GetParam().text);
}

// One EXTH record; header length 12 + 11 is not a multiple of 4, so one padding byte follows.
const std::string kExth = "EXTH" + Be(23, 4) + Be(1, 4) + Be(100, 4) + Be(11, 4) + "abc" + std::string(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Table, MobiLayoutTest,
    ::testing::Values(
        LayoutCase{"plain", {.text_records = {"<p>one ", "two</p>"}}, "one two\n", ""},
        LayoutCase{"non_book_index_all_ones",
                   {.text_records = {"<p>a", "b</p>"}, .tail_records = {"<p>tail</p>", "end"}, .first_non_book = 0xFFFFFFFF},
                   "ab\ntail\n", ""},
        LayoutCase{"first_content_zero_means_one", {.text_records = {"<p>x</p>"}, .first_content = 0}, "x\n", ""},
        LayoutCase{"trailer_and_multibyte",
                   {.text_records = {"<p>ab</p>" "QZ\x02" "\x01\x83"}, .extra_flags = 0x0003}, "ab\n", ""},
        LayoutCase{"trailer_only", {.text_records = {"<p>ab</p>" "\x01\x83"}, .extra_flags = 0x0002}, "ab\n", ""},
        LayoutCase{"trailer_larger_than_record_is_skipped",
                   {.text_records = {"<p>ok</p>\x81", "\x01\x02\x03\xFF"}, .extra_flags = 0x0002}, "ok\n", ""},
        LayoutCase{"exth_read_and_skipped", {.text_records = {"<p>e</p>"}, .exth = kExth}, "e\n", ""},
        LayoutCase{"longer_mobi_header", {.text_records = {"<p>h</p>"}, .header_length = 264}, "h\n", ""},
        LayoutCase{"unknown_compression_gives_nothing", {.compression = 7, .text_records = {"<p>x</p>"}}, "", ""},
        LayoutCase{"huffcdic_without_tables_gives_nothing",
                   {.compression = 17480, .text_records = {"<p>x</p>"}}, "", ""},
        LayoutCase{"short_mobi_header",
                   {.text_records = {"x"}, .header_length = 231}, "",
                   "unable to read MOBI header: unable to read to end of MOBI header: header length 231 is below 232"},
        LayoutCase{"mobi_header_past_the_end",
                   {.text_records = {}, .tail_records = {}, .header_length = 100000, .pad_header = false}, "",
                   "unable to read MOBI header: unable to read to end of MOBI header: unexpected EOF"},
        LayoutCase{"no_content_records", {.text_records = {"x"}, .first_non_book = 0}, "", "Invalid header"},
        LayoutCase{"first_content_past_the_records", {.text_records = {"x"}, .first_content = 9}, "",
                   "Invalid header"},
        LayoutCase{"exth_record_shorter_than_its_head",
                   {.text_records = {"x"}, .exth = "EXTH" + Be(20, 4) + Be(1, 4) + Be(100, 4) + Be(3, 4)}, "",
                   "unable to read EXTH header: unable to read EXTH record 0: unable to read EXTH record data: "
                   "record length 3 is below 8"},
        LayoutCase{"exth_count_beyond_the_data",
                   {.text_records = {},
                    .exth = "EXTH" + Be(24, 4) + Be(0xFFFFFFFF, 4) + Be(1, 4) + Be(12, 4) + "abcd"},
                   "",
                   "unable to read EXTH header: unable to read EXTH record 1: unable to read EXTH record: "
                   "unexpected EOF"}),
    [](const auto& info) { return info.param.label; });

TEST(Mobi2Text, CutsTheTextToHalfTheLimit) {
  std::string para = "<p>" + std::string(4000, 'x') + "</p>";
  BookLayout layout;
  for (int i = 0; i < 180; ++i) layout.text_records.push_back(para);  // 720000 bytes of text
  TextResult r = AnswerOf([&] { return FromBytes(BuildBook(layout)); });
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text.size(), kMobiTextLimit);
}

}  // namespace
}  // namespace quorvel::extract::mobi
