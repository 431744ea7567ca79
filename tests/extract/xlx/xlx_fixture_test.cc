// Real workbooks made by LibreOffice (BIFF8) and Gnumeric (BIFF5), and broken copies of them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "extract/util/byte_reader.h"
#include "extract/util/ole_file.h"
#include "extract/xlx/xlx.h"

namespace {

using quorvel::extract::ByteReader;
using quorvel::extract::ExtractFailure;
using quorvel::extract::OleFile;
using quorvel::extract::xlx::CovertText;

std::string Fixture(const std::string& name) { return std::string(QUORVEL_FIXTURES) + "/xlx/" + name; }

std::string LongRow(int i) {
  return fmt::format("Row {0:03} of the long table, 第{0:03}行的长文本内容 with padding text to make it longer,", i);
}

// Record types of book.xls's workbook stream, in order.
std::vector<std::uint16_t> RecordIds(const std::string& path) {
  auto ole = OleFile::Open(path);
  auto stream = ole->ReadStream("Workbook");
  EXPECT_TRUE(stream);
  ByteReader r(*stream);
  std::vector<std::uint16_t> ids;
  while (r.remaining() >= 4) {
    ids.push_back(r.U16());
    r.Skip(r.U16());
  }
  return ids;
}

TEST(XlsFixtures, Biff8WorkbookGivesEveryCellOfEverySheetInOrder) {
  // The long table only tests string continuation if the table really runs over the SST record.
  auto ids = RecordIds(Fixture("book.xls"));
  auto sst = std::find(ids.begin(), ids.end(), 0x00FC);
  ASSERT_NE(sst, ids.end());
  ASSERT_EQ(sst[1], 0x003C) << "the shared strings no longer reach a CONTINUE record";

  std::string expected =
      // Sales: labels; currency 12.5 and percent 0.25 as one MULRK record; a two-decimal
      // percentage and a thousands-separated number (NUMBER and RK: numbers, not dates); dates
      // in a workbook format, with a time of day (a NUMBER), in a Chinese format; a m/d/yy date
      // as RK (kept a number by that form); 1, 2, 3 as one MULRK; plain numbers; a formula's
      // cached text (its numeric twin writes nothing).
      "Name,名称,Price,Apple,苹果,12.5,0.25,0.1255,1234567,"
      "2023-03-15,2023-03-15 14:24:00,2024年1月2日,45000.25,"
      "1,2,3,0.1,-7.25,3.14159265358979,Apple-苹果,"
      // 信息
      "备注,季度报告 quarterly,42,";
  for (int i = 1; i <= 150; ++i) expected += LongRow(i);

  EXPECT_EQ(CovertText(Fixture("book.xls")), expected);
}

struct Biff5Case {
  const char* file;
  std::vector<std::string> pieces;  // in this order
  bool exact;                       // the pieces joined are the whole text
};

class XlsBiff5 : public testing::TestWithParam<Biff5Case> {};

TEST_P(XlsBiff5, LabelsAreWindows1251AndNumbersFollowTheirFormats) {
  const Biff5Case& c = GetParam();
  const std::string text = CovertText(Fixture(c.file));
  if (c.exact) {
    std::string whole;
    for (const auto& p : c.pieces) whole += p;
    EXPECT_EQ(text, whole);
    return;
  }
  std::size_t at = 0;
  for (const auto& p : c.pieces) {
    std::size_t found = text.find(p, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << p;
    at = found + p.size();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, XlsBiff5,
    testing::Values(
        // Gnumeric numbers its currency format 51 (inside the built-in date range): the FORMAT
        // record's text decides, so 12.5 stays a number. Separate RK records: 1,2,3.
        Biff5Case{"book95.xls",
                  {"Name,", ",Price,Apple,",
                   ",12.5,0.25,0.1255,1234567,2023-03-15T00:00:00Z,2023-03-15 14:24:00,"
                   "2024-01-02T00:00:00Z,2023-03-15 06:00:00,1,2,3,0.1,-7.25,3.14159265358979,",
                   ",42,"},
                  false},
        Biff5Case{"cyrillic95.xls", {"Привет мир, как дела,7,"}, true},
        // CODEPAGE 936 does not change the decoding: the GBK bytes of 中文标签 read as
        // Windows-1251.
        Biff5Case{"gbk95.xls", {"ЦРОД±кЗ©,7,"}, true}));

struct BrokenCase {
  const char* file;
  const char* message_part;  // empty: any message
};

class XlsBroken : public testing::TestWithParam<BrokenCase> {};

TEST_P(XlsBroken, FailsWithoutText) {
  const BrokenCase& c = GetParam();
  try {
    const std::string text = CovertText(Fixture(c.file));
    FAIL() << "no failure, text: " << text.substr(0, 200);
  } catch (const ExtractFailure& e) {
    EXPECT_NE(std::string(e.what()), "");
    EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, XlsBroken,
                         testing::Values(BrokenCase{"book-truncated.xls", "ole:"},
                                         BrokenCase{"book-corrupt.xls", "file issue"},
                                         BrokenCase{"not-ole.xls", "bad signature"},
                                         BrokenCase{"missing.xls", ""}));

}  // namespace
