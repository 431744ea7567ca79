// Neighbouring cells, rows and sheets of real workbooks stay separate words once gleand's
// dispatcher has read and cleaned them. Cells end with a comma, where the tokenizer splits words
// as it does at spaces, so the checks read each run of commas and spaces as one space: a case's
// neighbours must then stand as words of their own, one right after the other.
#include <gtest/gtest.h>

#include <string>

#include "extract/answer_of.h"
#include "extract/convert/convert.h"

namespace quorvel::extract {
namespace {

struct SeparatorCase {
  const char* name;
  const char* file;        // under the fixtures folder
  const char* neighbours;  // the last word of one cell, a space, the first word of the next, ...
};

TEST(XlsSeparators, NeighbouringCellsRowsAndSheetsStayApart) {
  const SeparatorCase cases[] = {
      {"cells of a row", "xlx/book.xls", "Name 名称 Price"},
      {"end of a row and start of the next", "xlx/book.xls", "Price Apple"},
      {"cells of one MULRK record", "xlx/book.xls", "12.5 0.25 0.1255"},
      {"a number and the dates after it", "xlx/book.xls", "1234567 2023-03-15 2023-03-15 14:24:00"},
      {"first sheet's last cell and the second's first", "xlx/book.xls", "Apple-苹果 备注"},
      {"a cell of two words and the next", "xlx/book.xls", "quarterly 42"},
      {"second sheet's last cell and the third's first", "xlx/book.xls", "42 Row"},
      {"end of a row and start of the next, BIFF5", "xlx/book95.xls", "Price Apple"},
  };
  for (const auto& c : cases) {
    const TextResult r = convert::GetText(std::string(QUORVEL_FIXTURES) + "/" + c.file);
    EXPECT_EQ(r.error, "") << c.name;
    EXPECT_TRUE(HasWord(Spaced(r.text), c.neighbours)) << c.name << ": " << r.text.substr(0, 300);
  }
}

}  // namespace
}  // namespace quorvel::extract
