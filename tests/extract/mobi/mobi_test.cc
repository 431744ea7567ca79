/*
 * Runs the MOBI reader over whole books and compares the text and the error that AnswerOf gathers
 * from each conversion. Stored files go in by path through ConvertText; books made in memory by
 * BuildBook go in as bytes through Mobi2Text, so a case can set single header fields and records.
 * The cases separate two kinds of damage: a header that cannot be read ends the conversion with an
 * error and no text, while a text record that fails to decode keeps what it gave before the fault
 * and is reported by number beside the text of the others.
 */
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

// QUORVEL_FIXTURES has to expand to a string literal, because it is joined to the next literal at
// compile time. The closing slash lets a case append a bare file name.
const std::string kDir = QUORVEL_FIXTURES "/mobi/";

std::string FromBytes(const std::string& book) { return Mobi2Text(ByteReader(book)); }

class MobiFixtureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MobiFixtureTest, GivesTheBookText) {
  // The conversion is handed over as a callable so that it runs inside AnswerOf, which turns its
  // outcome into a text and an error to compare.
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
                         ::testing::Values("palmdoc.mobi", "palmdoc-records.mobi", "huffcdic.azw", "plain.azw3"),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "palmdoc-records.mobi" becomes "palmdoc_records". The extension is
                           // dropped, so two files that differ only there would get the same name,
                           // which gtest rejects.
                           std::string n = info.param;
                           n = n.substr(0, n.find('.'));
                           for (char& c : n) if (c == '-') c = '_';
                           return n;
                         });

struct DamagedCase {
  const char* file;
  const char* error;  // expected start of the error; nullptr: raises "file issue"
};

class MobiDamagedTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(MobiDamagedTest, FailsWithoutText) {
  // A null error selects the path on which the exception itself is checked, so ConvertText is
  // called directly here and not through AnswerOf.
  if (GetParam().error == nullptr) {
    try {
      ConvertText(kDir + GetParam().file);
      // FAIL records the failure and returns from the test body; the handler below sees only an
      // ExtractFailure and cannot hide it.
      FAIL() << "no failure raised";
    } catch (const ExtractFailure& f) {
      EXPECT_STREQ(f.what(), kFileIssue);
    }
    return;
  }
  TextResult r = AnswerOf([&] { return ConvertText(kDir + GetParam().file); });
  EXPECT_EQ(r.text, "");
  // A search that may start only at position 0 is a prefix test: it gives 0 when the error opens
  // with the expected words and npos otherwise. The rest of the message, such as the path after
  // "error opening '", depends on where the fixtures lie.
  EXPECT_EQ(r.error.rfind(GetParam().error, 0), 0u) << r.error;
}

INSTANTIATE_TEST_SUITE_P(
    Copies, MobiDamagedTest,
    ::testing::Values(
        DamagedCase{"truncated-header.mobi", "unable to read PDB header: unable to read PDB header: unexpected EOF"},
        DamagedCase{"truncated-text.mobi", "unable to read text: unexpected EOF"},
        DamagedCase{"corrupted-offsets.mobi", "unable to read text: unexpected EOF"},
        DamagedCase{"no-such-book.mobi", "error opening '"}),
    [](const auto& info) {
      std::string n = info.param.file;
      n = n.substr(0, n.find('.'));
      for (char& c : n) if (c == '-') c = '_';
      return n;
    });

// A text record that opens with a back-reference before the start of its output gives nothing;
// the book's other records give their text.
TEST(MobiDamaged, BadLz77RecordCostsOnlyThatRecord) {
  TextResult r = AnswerOf([&] { return ConvertText(kDir + "corrupted-lz77-middle.mobi"); });
  // Text and error come back together here: the fault is reported, yet the first and last passages
  // of the book must still be present.
  EXPECT_EQ(r.error, "record 4: file issue");
  for (const char* s : {"第1章 春眠不觉晓，处处闻啼鸟。", "THE END 全书完"}) {
    EXPECT_NE(r.text.find(s), std::string::npos) << s << "\n" << r.text;
  }
}

// The book's only text record is the bad one.
TEST(MobiDamaged, BadOnlyRecordLeavesNoText) {
  TextResult r = AnswerOf([&] { return ConvertText(kDir + "corrupted-lz77.mobi"); });
  EXPECT_EQ(r.error, "record 1: file issue");
  EXPECT_EQ(r.text, "");
}

// A Huffman book whose codes are the bytes themselves (one 8-bit code per literal byte), except
// 0xFF, whose cache entry is invalid: a text record decodes to itself up to its first 0xFF.
std::string IdentityHuffBook(const std::vector<std::string>& text_records) {
  // The magic and three numbers take 16 bytes, so the cache table starts at offset 16. Its 256
  // entries of 4 bytes take 1024, which puts the second table at 16 + 1024.
  std::string huff = "HUFF" + Be(0, 4) + Be(16, 4) + Be(16 + 1024, 4);
  // The low byte holds the code length 8 and the flag 0x80; the bits above it hold a maximum from
  // which the code is subtracted to get the phrase index. With 2 * k as the maximum, byte 'a' (97)
  // gives 194 - 97 = 97, so the index equals the byte.
  for (std::uint32_t k = 0; k < 256; ++k) huff += Be(k == 0xFF ? 0 : ((2 * k) << 8) | 0x80 | 8, 4);
  huff += std::string(256, '\0');
  std::string body;
  // Offsets count from the start of the body. The 256 two-byte offsets fill 512 bytes and each
  // phrase takes 3, so phrase 97 starts at 512 + 291 = 803.
  for (std::uint32_t k = 0; k < 256; ++k) body += Be(512 + 3 * k, 2);
  // The high bit of the head marks a literal phrase and the lower bits give its length, here one
  // byte: the phrase is copied out and not decoded again.
  for (std::uint32_t k = 0; k < 256; ++k) body += Be(0x8001, 2) + std::string(1, static_cast<char>(k));
  std::string cdic = "CDIC" + Be(16, 4) + Be(256, 4) + Be(8, 4) + body;
  BookLayout layout{.compression = 17480, .text_records = text_records, .tail_records = {huff, cdic, "end"}};
  std::string book = BuildBook(layout);
  // The four records besides the text are the header record in front and the three tail records
  // behind.
  std::size_t records = text_records.size() + 4;
  // The MOBI header follows the 78-byte PDB header, 8 bytes for each record, 2 bytes of gap and
  // the 16-byte PalmDoc header. Two text records make 6 records, so it starts at 78 + 48 + 2 + 16
  // = 144. This repeats the layout that BuildBook writes; if the two differ, the values below land
  // in other fields.
  std::size_t mobi_at = 78 + 8 * records + 2 + 16;
  // Record 0 is the header and the text fills records 1 to n, so the HUFF record is n + 1. The
  // count of 2 covers it and the CDIC record after it.
  testing::PutBe(book, mobi_at + 96, text_records.size() + 1, 4);  // HuffmanOffset
  testing::PutBe(book, mobi_at + 100, 2, 4);                        // HuffmanCount
  return book;
}

struct BadRecordCase {
  // Used as the test name, so it has to be unique in the table and hold only letters, digits and
  // underscores.
  const char* label;
  bool huffman;  // false: LZ77 records
  std::vector<std::string> records;
  std::vector<std::string> words;   // each found in the text
  std::vector<std::string> absent;  // none found in the text
  // Compared whole; empty when no record fails. Several bad records are reported as the first
  // number and a count of the others.
  std::string error;
};

class MobiBadRecordTest : public ::testing::TestWithParam<BadRecordCase> {};

TEST_P(MobiBadRecordTest, KeepsTheTextOfTheOtherRecords) {
  const BadRecordCase& c = GetParam();
  std::string book = c.huffman ? IdentityHuffBook(c.records)
                               : BuildBook(BookLayout{.compression = 2, .text_records = c.records});
  TextResult r = AnswerOf([&] { return FromBytes(book); });
  EXPECT_EQ(r.error, c.error);
  for (const auto& w : c.words) EXPECT_NE(r.text.find(w), std::string::npos) << w << "\n" << r.text;
  // These are plain substring searches, so a single letter such as "x" can stand for lost text
  // only because "alpha", "bravo" and "charlie" do not contain it.
  for (const auto& w : c.absent) EXPECT_EQ(r.text.find(w), std::string::npos) << w << "\n" << r.text;
}

// "\xBF\xF8" is an LZ77 back-reference of distance 2047, before the start of any short output.
INSTANTIATE_TEST_SUITE_P(
    Books, MobiBadRecordTest,
    ::testing::Values(
        BadRecordCase{"lz77_middle", false, {"<p>alpha</p>", "<p>bravo \xBF\xF8 lost</p>", "<p>charlie</p>"},
                      {"alpha\nbravo\ncharlie"}, {"lost"}, "record 2: file issue"},
        BadRecordCase{"lz77_start", false, {"\xBF\xF8<p>lost</p>", "<p>bravo</p>", "<p>charlie</p>"},
                      {"bravo\ncharlie"}, {"lost"}, "record 1: file issue"},
        BadRecordCase{"lz77_end", false, {"<p>alpha</p>", "<p>bravo</p>", "<p>charlie \xBF\xF8 lost</p>"},
                      {"alpha\nbravo\ncharlie"}, {"lost"}, "record 3: file issue"},
        BadRecordCase{"lz77_every_record", false,
                      {"<p>alpha \xBF\xF8 x</p>", "<p>bravo \xBF\xF8 y</p>", "<p>charlie \xBF\xF8 z</p>"},
                      {"alpha", "bravo", "charlie"}, {"x", "y", "z", "alphabravo"}, "record 1 and 2 more: file issue"},
        // A fault inside a word: the fragment is not glued to the next record's first word.
        BadRecordCase{"lz77_fault_mid_word", false, {"<p>al\xBF\xF8pha", "bravo</p>"}, {"al"}, {"albravo", "pha"},
                      "record 1: file issue"},
        BadRecordCase{"huffman_whole", true, {"<p>alpha</p>", "<p>bravo</p>"}, {"alpha\nbravo"}, {}, ""},
        BadRecordCase{"huffman_middle", true, {"<p>alpha</p>", "<p>bravo \xFF lost</p>", "<p>charlie</p>"},
                      {"alpha", "bravo", "charlie"}, {"lost"}, "record 2: file issue"},
        BadRecordCase{"huffman_every_record", true, {"<p>alpha \xFF x</p>", "<p>bravo \xFF y</p>"},
                      {"alpha", "bravo"}, {"x", "y"}, "record 1 and 1 more: file issue"}),
    [](const auto& info) { return info.param.label; });

// Damaged records leave the bounds in place: the text is still cut to half the limit.
TEST(MobiDamaged, BadRecordsKeepTheCut) {
  // With its tags a paragraph is 4007 bytes, which stays below the 4096 bytes that one LZ77 record
  // can give, so a good record is not cut by that bound.
  std::string para = "<p>" + std::string(4000, 'x') + "</p>";
  BookLayout layout{.compression = 2};
  // Every second record fails at once: the good ones hold 640000 bytes of text.
  for (int i = 0; i < 320; ++i) layout.text_records.push_back(i % 2 ? "\xBF\xF8" + para : para);
  TextResult r = AnswerOf([&] { return FromBytes(BuildBook(layout)); });
  // The bad records are those with odd i. The first, i = 1, is record 2, and 160 of the 320 are
  // bad, which leaves 159 to count after it.
  EXPECT_EQ(r.error, "record 2 and 159 more: file issue");
  EXPECT_EQ(r.text.size(), kMobiTextLimit);
}

TEST(MobiDamaged, InvalidHuffmanTablesLeaveTheBookWithoutText) {
  TextResult r = AnswerOf([&] { return ConvertText(kDir + "corrupted-huff.azw"); });
  // Tables that cannot be used count as a book with nothing to show, not as a failure, so the
  // error stays empty, unlike with a bad text record.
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
  // The whole text is compared, so a stray line break or a leftover byte of a trailing entry fails
  // the case.
  EXPECT_EQ(r.text, GetParam().text);
}

// One EXTH record; header length 12 + 11 is not a multiple of 4, so one padding byte follows.
const std::string kExth = "EXTH" + Be(23, 4) + Be(1, 4) + Be(100, 4) + Be(11, 4) + "abc" + std::string(1, '\0');

// Bit 0 of extra_flags announces the multibyte entry and bit 1 one sized trailing entry. A size
// larger than its record drops that record without an error: 0xFF asks for 127 bytes of a record
// of 4. EXTH records are numbered from 0 in errors, while text records are numbered from 1. The
// count 0xFFFFFFFF must lead to a plain end-of-data error at record 1, after the single record
// that is there.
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
  // The text is pure ASCII, so a cut at the limit cannot fall inside a character and the size can
  // be compared exactly.
  EXPECT_EQ(r.text.size(), kMobiTextLimit);
}

}  // namespace
}  // namespace quorvel::extract::mobi
