/*
 * Runs filtered and paged searches over one seeded category and compares the returned ids, in
 * order, and the total with a table. Each filter case goes through the full-text and the substring
 * variant, which must agree because no case sets a content keyword. Separate tests check which
 * columns a returned row carries, and that malformed paging values or an unknown category throw
 * StoreError. The expected lists rest on the seven seeded rows, so changing one of them can affect
 * many cases.
 */
#include "service/category_query.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "search_fixture.h"
#include "service/search.h"
#include "util/base/error.h"

namespace quorvel::service {
namespace {

using bean::SearchInfo;
using testing::Row;
using testing::SearchStoresTest;

constexpr const char* kDocs = "commondoc";

// Files of one category, newest first: 1 (600) ... 7 (50).
class FilterTest : public SearchStoresTest {
 protected:
  void SetUp() override {
    SearchStoresTest::SetUp();
    if (HasFatalFailure()) return;
    // The values are picked so that a wrong match shows up: docs against docsarchive for prefixes,
    // % and _ in names for wildcards, and content statuses from 0 to 4.
    Add(kDocs, {"/home/u/docs/plan_2024.docx", 600, 5000, "docx", "", 1, 0, "work,urgent"});
    Add(kDocs, {"/home/u/docs/budget%.xlsx", 500, 300, "xlsx", "aa", 2, 1, "home"});
    Add(kDocs, {"/home/u/docsarchive/planA.doc", 400, 0, "doc", "aa", 3, 1, "w_rk"});
    Add(kDocs, {"/home/u/music/plan.txt", 300, 100, "txt", "", 4, 0, ""});
    Add(kDocs, {"/home/u/docs/sub/notes.md", 200, 2000, "md", "", 0, 0, "work"});
    Add(kDocs, {"/home/u/a_b/readme.txt", 100, 10, "txt", "", 1, 0, ""});
    // This path would match the folder keyword a_b if the underscore acted as a wildcard.
    Add(kDocs, {"/home/u/aXb/zz.txt", 50, 10, "txt", "", 0, 0, ""});
  }
};

// These must equal the ids added in SetUp. They are numbered from newest to oldest, so an expected
// list reads in rising order.
const std::string k1 = "/home/u/docs/plan_2024.docx";
const std::string k2 = "/home/u/docs/budget%.xlsx";
const std::string k3 = "/home/u/docsarchive/planA.doc";
const std::string k4 = "/home/u/music/plan.txt";
const std::string k5 = "/home/u/docs/sub/notes.md";
const std::string k6 = "/home/u/a_b/readme.txt";
const std::string k7 = "/home/u/aXb/zz.txt";

// The set function edits a default request. The total is separate from the ids because a full page
// returns fewer rows than match.
struct FilterCase {
  const char* name;
  std::function<void(SearchInfo&)> set;
  std::vector<std::string> ids;
  std::int64_t total;
};

// GoogleTest finds this by argument type and prints the case name in failures instead of the raw
// bytes of the struct.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds GetParam to a fixture that already derives from another test class.
class FilterCaseTest : public FilterTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterCaseTest, BothVariantsReturnTheMatchingRowsNewestFirst) {
  for (bool full_text : {true, false}) {
    SCOPED_TRACE(full_text ? "full text" : "substring");
    SearchInfo request;
    GetParam().set(request);
    const bean::FileInfoList got =
        SearchOne(request, kDocs, full_text ? ContentMatch::kFullText : ContentMatch::kSubstring);
    EXPECT_EQ(Ids(got.FileInfos), GetParam().ids);
    EXPECT_EQ(got.Total, GetParam().total);
  }
}

// Tags treat an underscore differently from names and folders: w_rk finds work in k1 and k5 as
// well as the literal tag of k3. For content status, failed means 2 or 3, extracted means 1, and
// OcrDone accepts 1 to 3. The time limit "soon" is read as 0, and no row is that old, so nothing
// is found.
INSTANTIATE_TEST_SUITE_P(
    Table, FilterCaseTest,
    ::testing::Values(
        FilterCase{"no_filter", [](SearchInfo&) {}, {k1, k2, k3, k4, k5, k6, k7}, 7},
        FilterCase{"name", [](SearchInfo& r) { r.FileName = "plan"; }, {k1, k3, k4}, 3},
        FilterCase{"name_terms_all_match", [](SearchInfo& r) { r.FileName = "plan docx"; }, {k1}, 1},
        FilterCase{"name_alternatives", [](SearchInfo& r) { r.FileName = "notes|readme"; }, {k5, k6}, 2},
        FilterCase{"name_percent_is_literal", [](SearchInfo& r) { r.FileName = "%"; }, {k2}, 1},
        FilterCase{"name_underscore_is_literal", [](SearchInfo& r) { r.FileName = "n_"; }, {k1}, 1},
        FilterCase{"folder_keyword", [](SearchInfo& r) { r.FolderKeyword = "docs"; }, {k1, k2, k3, k5}, 4},
        FilterCase{"folder_keyword_ignores_the_name", [](SearchInfo& r) { r.FolderKeyword = "plan"; }, {}, 0},
        FilterCase{"folder_keyword_underscore_is_literal", [](SearchInfo& r) { r.FolderKeyword = "a_b"; }, {k6}, 1},
        FilterCase{"dir_prefix_also_matches_siblings", [](SearchInfo& r) { r.Dirs = {"/home/u/docs"}; },
                   {k1, k2, k3, k5}, 4},
        FilterCase{"dir_with_slash", [](SearchInfo& r) { r.Dirs = {"/home/u/docs/"}; }, {k1, k2, k5}, 3},
        FilterCase{"dirs_any_of", [](SearchInfo& r) { r.Dirs = {"/home/u/music/", "/home/u/a_b/"}; }, {k4, k6}, 2},
        FilterCase{"types", [](SearchInfo& r) { r.FileExts = {"txt", "md"}; }, {k4, k5, k6, k7}, 4},
        FilterCase{"time_from", [](SearchInfo& r) { r.MinModifyTime = "300"; }, {k1, k2, k3, k4}, 4},
        FilterCase{"time_until", [](SearchInfo& r) { r.MaxModifyTime = "300"; }, {k4, k5, k6, k7}, 4},
        FilterCase{"time_range",
                   [](SearchInfo& r) {
                     // Both ends are inclusive: the rows at exactly 200 and 400 are found together
                     // with the one at 300.
                     r.MinModifyTime = "200";
                     r.MaxModifyTime = "400";
                   },
                   {k3, k4, k5}, 3},
        FilterCase{"time_not_a_number_counts_as_zero", [](SearchInfo& r) { r.MaxModifyTime = "soon"; }, {}, 0},
        FilterCase{"size_from", [](SearchInfo& r) { r.MinSize = "2000"; }, {k1, k5}, 2},
        FilterCase{"size_until", [](SearchInfo& r) { r.MaxSize = "100"; }, {k3, k4, k6, k7}, 4},
        FilterCase{"tag", [](SearchInfo& r) { r.Tag = "work"; }, {k1, k5}, 2},
        FilterCase{"tag_underscore_is_a_wildcard", [](SearchInfo& r) { r.Tag = "w_rk"; }, {k1, k3, k5}, 3},
        FilterCase{"failed_content", [](SearchInfo& r) { r.ContentFail = "1"; }, {k2, k3}, 2},
        FilterCase{"extracted_content", [](SearchInfo& r) { r.ContentFail = "0"; }, {k1, k6}, 2},
        FilterCase{"duplicates", [](SearchInfo& r) { r.Duplicate = "1"; }, {k2, k3}, 2},
        FilterCase{"ocr_done", [](SearchInfo& r) { r.OcrDone = true; }, {k1, k2, k3, k6}, 4},
        FilterCase{"combined",
                   [](SearchInfo& r) {
                     // The name leaves k1, k3 and k4, the types drop k4, and the minimum size
                     // drops k3, whose size is 0.
                     r.FileName = "plan";
                     r.FileExts = {"doc", "docx"};
                     r.MinSize = "1";
                   },
                   {k1}, 1},
        FilterCase{"full_page_counts_all_matches", [](SearchInfo& r) { r.Count = "2"; }, {k1, k2}, 7},
        FilterCase{"later_page",
                   [](SearchInfo& r) {
                     // From counts rows, not pages: one row is skipped, so the page is k2 and k3
                     // where whole pages would give k3 and k4.
                     r.Count = "2";
                     r.From = "1";
                   },
                   {k2, k3}, 7},
        FilterCase{"full_page_of_a_filter",
                   [](SearchInfo& r) {
                     // The total is the 3 rows that match the name, neither the page size of 2 nor
                     // all 7 rows.
                     r.Count = "2";
                     r.FileName = "plan";
                   },
                   {k1, k3}, 3},
        FilterCase{"failed_content_ignores_count",
                   [](SearchInfo& r) {
                     // A limit of 1 would return k2 alone, but with this filter both failed rows
                     // come back.
                     r.Count = "1";
                     r.ContentFail = "1";
                   },
                   {k2, k3}, 2},
        FilterCase{"negative_count_sets_no_limit", [](SearchInfo& r) { r.Count = "-1"; },
                   {k1, k2, k3, k4, k5, k6, k7}, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilterTest, RowsCarryTheColumnsOfTheRowAndNothingElse) {
  SearchInfo request;
  request.FileName = "budget";
  const auto got = SearchOne(request, kDocs, ContentMatch::kFullText);
  // Fatal, because the next line indexes the first element.
  ASSERT_EQ(got.FileInfos.size(), 1u);
  const bean::FileInfo& f = got.FileInfos[0];
  EXPECT_EQ(f.FileName, "budget%.xlsx");
  EXPECT_EQ(f.ModifyTime, 500);
  EXPECT_EQ(f.Size, 300);
  EXPECT_EQ(f.Tags, "home");
  EXPECT_EQ(f.Md5, "aa");
  EXPECT_EQ(f.ContentStatus, 2);
  EXPECT_EQ(f.Duplicate, 1);
  // The row was stored with the type xlsx, so the empty Ext below shows that the search does not
  // return that column.
  EXPECT_EQ(f.InternalId, 0);
  EXPECT_EQ(f.Ext, "");
  EXPECT_EQ(f.FileCati, "");
}

// Count and from stay strings, as in the request, so that malformed text can reach the search.
struct BadPagingCase {
  const char* name;
  const char* count;
  const char* from;
};

void PrintTo(const BadPagingCase& c, std::ostream* os) { *os << c.name; }

class BadPagingTest : public FilterTest, public ::testing::WithParamInterface<BadPagingCase> {};

TEST_P(BadPagingTest, IsAStoreFailure) {
  SearchInfo request;
  // Paging is stricter than the time filters, where a word counts as zero: here a word, a fraction
  // and even a leading blank are rejected, though the filter table shows that -1 is accepted.
  request.Count = GetParam().count;
  request.From = GetParam().from;
  EXPECT_THROW(ComplexSearch(Deps(), request, {kDocs}), StoreError);
  // The log line ties the exception to the paging value, since StoreError is also thrown for other
  // causes.
  EXPECT_THAT(ErrorLogLines(), ::testing::Contains(::testing::HasSubstr("not a decimal integer")));
}

INSTANTIATE_TEST_SUITE_P(Table, BadPagingTest,
                         ::testing::Values(BadPagingCase{"count_word", "ten", "0"},
                                           BadPagingCase{"count_fraction", "1.5", "0"},
                                           BadPagingCase{"from_blank", "10", " 1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilterTest, AnUnknownCategoryIsAStoreFailure) {
  SearchInfo request;
  EXPECT_THROW(SearchOne(request, "files", ContentMatch::kFullText), StoreError);
}

}  // namespace
}  // namespace quorvel::service
