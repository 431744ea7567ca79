/*
 * Checks the text that workbooks turn into: a comma after each cell, a line feed after each row,
 * and sheets following one another directly. Workbooks come either from fixture files or from
 * Workbook, which builds them out of row markup and shared strings. AnswerOf runs the conversion
 * and gives a TextResult, whose text and error are then compared. Most expected texts are exact,
 * so a change to the separators, to the handling of empty cells or to the text limit shows up
 * here.
 */
#include "extract/xlxs/xlxs.h"

#include <gtest/gtest.h>

#include "extract/answer_of.h"
#include "extract/xlxs/workbook_maker.h"
#include "extract/zip/zip_maker.h"

namespace quorvel::extract::xlxs {
namespace {

using quorvel::testing::Bytes;
using quorvel::testing::Fixture;
using quorvel::testing::Plain;
using quorvel::testing::Workbook;

// Bytes only points into zip, so the string has to stay alive until ConvertBytes returns.
std::string Convert(const std::string& zip) { return ConvertBytes(Bytes(zip), zip.size()); }

TEST(ConvertXlsx, RealWorkbookGivesEveryRowOfEverySheet) {
  TextResult r = AnswerOf([&] { return ConvertText(Fixture("xlxs/book.xlsx")); });
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text,
            "Region,地区,Amount,\nNorth,北方,1234.5,\nTotal,,2469,\n"
            "2024-03-15,2024-03-15 13:45,25%,42,\n备注 note,\n");
}

TEST(ConvertXlsx, RowsAndCellsAsTheyAreShown) {
  struct Case {
    const char* name;
    std::string sheet;
    std::string want;
  } cases[] = {
      {"rows (1, 2) and (3)", "<row r='1'><c r='A1'><v>1</v></c><c r='B1'><v>2</v></c></row><row r='2'><c r='A2'><v>3</v></c></row>",
       "1,2,\n3,\n"},
      {"empty cells up to the last value", "<row><c r='C1' t='s'><v>0</v></c><c r='E1'/></row>", ",,shared,\n"},
      {"inline strings without phonetic guides, booleans, errors, formula strings",
       "<row><c t='inlineStr'><is><r><t>in</t></r><r><t>line</t></r><rPh><t>x</t></rPh></is></c>"
       "<c t='b'><v>1</v></c><c t='e'><v>#DIV/0!</v></c><c t='str'><f>A1</f><v>text</v></c></row>",
       "inline,TRUE,#DIV/0!,text,\n"},
      {"bad shared string index", "<row><c t='s'><v>7</v></c><c><v>5</v></c></row>", ",5,\n"},
      {"empty row", "<row r='4'/>", "\n"},
  };
  // The table of shared strings has one entry, so index 0 gives "shared" and index 7 gives an
  // empty cell that keeps its comma. C1 is the third column, hence two commas before it, while the
  // valueless E1 adds nothing.
  for (const auto& c : cases) {
    TextResult r = AnswerOf([&] { return Convert(Workbook({c.sheet}, {Plain("shared")})); });
    EXPECT_EQ(r.error, "") << c.name;
    EXPECT_EQ(r.text, c.want) << c.name;
  }
}

TEST(ConvertXlsx, UnreadableSheetsAreLeftOutAndBrokenWorkbooksFail) {
  TextResult badsheet = AnswerOf([&] { return ConvertText(Fixture("xlxs/book-badsheet.xlsx")); });
  EXPECT_EQ(badsheet.error, "");
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(badsheet.text.rfind("Region,地区,Amount,\nNorth,北方,1234.5,\nTotal,,2469,\n", 0), 0u) << badsheet.text;
  EXPECT_EQ(badsheet.text.find("备注"), std::string::npos);

  struct Case {
    const char* file;
    std::string error_prefix;
  } cases[] = {
      {"xlxs/book-badworkbook.xlsx", "error parsing 'xl/workbook.xml': XML syntax error"},
      {"xlxs/book-truncated.xlsx", ""},
      {"xlxs/missing.xlsx", "open "},
  };
  // An empty prefix matches any message: the truncated workbook only has to fail with some error.
  for (const auto& c : cases) {
    TextResult r = AnswerOf([&] { return ConvertText(Fixture(c.file)); });
    EXPECT_EQ(r.text, "") << c.file;
    EXPECT_FALSE(r.error.empty()) << c.file;
    EXPECT_EQ(r.error.rfind(c.error_prefix, 0), 0u) << c.file << ": " << r.error;
  }
}

// The length is checked before a row, so the row that crosses the limit is kept whole. 1198 rows
// make 1,199,198 bytes and still let another in; 1199 make 1,200,199 and do not.
TEST(ConvertXlsx, StopsBeforeTheFirstRowThatFindsTheTextOverTheLimit) {
  std::string rows;
  for (int i = 0; i < 1300; ++i) rows += "<row><c t='s'><v>0</v></c></row>";
  std::string cell(999, 'x');
  TextResult r = AnswerOf([&] { return Convert(Workbook({rows, "<row><c t='s'><v>0</v></c></row>"}, {Plain(cell)})); });
  EXPECT_EQ(r.error, "");
  // 1001 bytes a row: after 1199 rows the text is longer than the limit; the next sheet adds nothing.
  EXPECT_EQ(r.text.size(), 1199u * 1001u);
}

TEST(ConvertXlsx, OneWideRowOfLongStringsStopsWithinTheRow) {
  std::string row = "<row>";
  for (int i = 0; i < 16000; ++i) row += "<c t='s'><v>0</v></c>";
  TextResult r = AnswerOf([&] { return Convert(Workbook({row + "</row>"}, {Plain(std::string(100000, 'y'))})); });
  EXPECT_EQ(r.error, "");
  // The slack is one more cell, 100000 letters and a comma, plus the line feed that must still
  // close the cut row.
  EXPECT_LT(r.text.size(), kTextLimit + 100002);
  EXPECT_EQ(r.text.back(), '\n');
}

}  // namespace
}  // namespace quorvel::extract::xlxs
