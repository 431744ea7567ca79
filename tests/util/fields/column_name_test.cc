/*
 * Checks how a field name becomes a column name, one table row per test.
 */
#include "util/fields/column_name.h"

#include <gtest/gtest.h>

namespace quorvel::fields {
namespace {

struct NameCase {
  const char* field;
  const char* column;
};

class ColumnNameTest : public testing::TestWithParam<NameCase> {};

// A capital gets an underscore when the character before it is not a capital: in "IsOCRDone" the O
// follows "s" and gets one, while C, R and D follow capitals, giving "is_ocrdone".
TEST_P(ColumnNameTest, LowerCaseWithUnderscoreBeforeInnerCapital) {
  EXPECT_EQ(ColumnNameOf(GetParam().field), GetParam().column);
}

INSTANTIATE_TEST_SUITE_P(Names, ColumnNameTest,
                         testing::Values(NameCase{"FullPath", "full_path"}, NameCase{"MD5", "md5"},
                                         NameCase{"FileName", "file_name"}, NameCase{"Md5Sum", "md5_sum"},
                                         NameCase{"Ext", "ext"}, NameCase{"ID", "id"},
                                         NameCase{"IsOCRDone", "is_ocrdone"}, NameCase{"Tab2Name", "tab2_name"},
                                         NameCase{"already_lower", "already_lower"}, NameCase{"", ""}));

}  // namespace
}  // namespace quorvel::fields
