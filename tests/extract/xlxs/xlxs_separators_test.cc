// Neighbouring cells, rows and sheets of workbooks stay separate words once gleand's dispatcher
// has read and cleaned them. Cells end with a comma, where the tokenizer splits words as it does
// at spaces, so the checks read each run of commas and spaces as one space: a case's neighbours
// must then stand as words of their own, one right after the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/answer_of.h"
#include "extract/convert/convert.h"
#include "extract/convert/fix_utf.h"
#include "extract/xlxs/xlxs.h"
#include "extract/xlxs/workbook_maker.h"
#include "extract/zip/zip_maker.h"

namespace quorvel::extract::xlxs {
namespace {

using quorvel::testing::Bytes;
using quorvel::testing::Fixture;
using quorvel::testing::Plain;
using quorvel::testing::Workbook;

TEST(XlsxSeparators, RealWorkbookKeepsNeighbouringCellsRowsAndSheetsApart) {
  struct Case {
    const char* name;
    const char* neighbours;  // the last word of one cell, a space, the first word of the next, ...
  } cases[] = {
      {"cells of a row", "Region 地区 Amount"},
      {"end of a row and start of the next", "Amount North"},
      {"number cell and the next row", "1234.5 Total"},
      {"date cells", "2024-03-15 2024-03-15 13:45 25% 42"},
      {"first sheet's last cell and the second's first", "42 备注"},
      {"two words of one cell", "备注 note"},
  };
  const TextResult r = convert::GetText(Fixture("xlxs/book.xlsx"));
  ASSERT_EQ(r.error, "");
  for (const auto& c : cases) EXPECT_TRUE(HasWord(Spaced(r.text), c.neighbours)) << c.name << ": " << r.text;
}

std::string Shared(int i) { return "<c t='s'><v>" + std::to_string(i) + "</v></c>"; }
std::string Inline(const std::string& text) { return "<c t='inlineStr'><is><t>" + text + "</t></is></c>"; }
std::string Number(const std::string& v) { return "<c><v>" + v + "</v></c>"; }
std::string Row(const std::string& cells) { return "<row>" + cells + "</row>"; }

TEST(XlsxSeparators, WhatTheWorkbookSeparatesStaysApart) {
  const std::vector<std::string> shared = {"<t>alpha</t>", "<t>bravo</t>", "<r><t>char</t></r><r><t>lie</t></r>",
                                           "<t>中文</t>"};
  struct Case {
    const char* name;
    std::vector<std::string> sheets;
    const char* want;
  } cases[] = {
      {"shared strings in a row", {Row(Shared(0) + Shared(1) + Shared(2))}, "alpha bravo charlie"},
      {"rows", {Row(Shared(0)) + Row(Shared(1)) + Row(Shared(2))}, "alpha bravo charlie"},
      {"sheets", {Row(Shared(0)), Row(Shared(1)), Row(Shared(2))}, "alpha bravo charlie"},
      {"inline strings and numbers", {Row(Inline("alpha") + Number("12") + Inline("bravo"))}, "alpha 12 bravo"},
      {"CJK between Latin cells", {Row(Shared(0) + Shared(3) + Shared(1))}, "alpha 中文 bravo"},
      {"a number ending one sheet and starting the next", {Row(Number("1")), Row(Number("2"))}, "1 2"},
  };
  for (const auto& c : cases) {
    const std::string zip = Workbook(c.sheets, shared);
    const TextResult r = AnswerOf([&] { return ConvertBytes(Bytes(zip), zip.size()); });
    EXPECT_EQ(r.error, "") << c.name;
    EXPECT_EQ(Spaced(convert::CleanText(r.text)), std::string(c.want) + " ") << c.name << ": " << r.text;
  }
}

}  // namespace
}  // namespace quorvel::extract::xlxs
