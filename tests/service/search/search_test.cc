/*
 * Runs ComplexSearch against real category stores in a temporary folder and checks which
 * categories are searched, in what order, and how one page is filled from several of them. Rows go
 * straight into the stores through the fixture's Add, AddText and AddMany, then a request is
 * searched and its ids and Total compared. Results follow a fixed category order, newest first
 * within each category. Total has several meanings, which the paging tests pin down: the rows
 * returned when the page was not full, all matches for a full page of one category, and -1 for a
 * full page over two.
 */
#include "service/search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "datastore/file_cati.h"
#include "search_fixture.h"
#include "util/base/error.h"

namespace quorvel::service {
namespace {

using bean::SearchInfo;
using testing::Row;
using testing::SearchStoresTest;

// The order matters: results are expected in this sequence, whatever order the request names the
// categories in.
const std::vector<std::string> kNine = {"commondoc", "otherdoc", "audio", "video",  "archive",
                                        "folder",    "image",    "execute", "others"};

// One file in each category, the same text in four of them.
class CategoryChoiceTest : public SearchStoresTest {
 protected:
  void SetUp() override {
    SearchStoresTest::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so without this check the rows
    // below would be added to stores that may not be open.
    if (HasFatalFailure()) return;
    for (const auto& cati : kNine) {
      Add(cati, {"/d/" + cati, 10, 1, "x"});
      // audio gets the text too although a content search skips it. Its absence from the results
      // then comes from the choice of category and not from a missing text.
      if (cati == "commondoc" || cati == "otherdoc" || cati == "image" || cati == "audio")
        AddText(cati, "/d/" + cati, "shared words");
    }
  }
};

struct ChoiceCase {
  const char* name;
  std::string keyword;
  std::vector<std::string> requested;
  std::vector<std::string> searched;  // in result order
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from gtest's Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in Test a second time.
class CategoryChoiceCaseTest : public CategoryChoiceTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(CategoryChoiceCaseTest, SearchesTheNamedCandidatesInCandidateOrder) {
  SearchInfo request;
  request.Keyword = GetParam().keyword;
  const auto got = ComplexSearch(Deps(), request, GetParam().requested);
  std::vector<std::string> expected_ids, catis;
  for (const auto& c : GetParam().searched) expected_ids.push_back("/d/" + c);
  for (const auto& f : got.FileInfos) catis.push_back(f.FileCati);
  EXPECT_EQ(Ids(got.FileInfos), expected_ids);
  EXPECT_EQ(catis, GetParam().searched);
  // At most nine rows match, fewer than the default page of 100, so Total is the number of rows
  // returned.
  EXPECT_EQ(got.Total, static_cast<std::int64_t>(GetParam().searched.size()));
}

std::vector<std::string> Reversed(std::vector<std::string> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

// The first case names the nine in reverse to show that the request's order has no effect. Names
// must match exactly, case included: "Commondoc" finds nothing and raises no error.
INSTANTIATE_TEST_SUITE_P(
    Table, CategoryChoiceCaseTest,
    ::testing::Values(ChoiceCase{"all_nine_in_fixed_order", "", Reversed(kNine), kNine},
                      ChoiceCase{"none_named", "", {}, {}},
                      ChoiceCase{"only_unknown_names", "", {"bogus", "Commondoc", "all"}, {}},
                      ChoiceCase{"two_named", "", {"image", "commondoc"}, {"commondoc", "image"}},
                      ChoiceCase{"content_only_in_content_categories", "shared", kNine,
                                 {"commondoc", "otherdoc", "image"}},
                      ChoiceCase{"content_skips_audio", "shared", {"audio", "commondoc"}, {"commondoc"}}),
    [](const auto& info) { return std::string(info.param.name); });

class PagingTest : public SearchStoresTest {
 protected:
  bean::FileInfoList Page(const std::vector<std::string>& catis, const std::string& from, const std::string& count) {
    SearchInfo request;
    request.From = from;
    request.Count = count;
    return ComplexSearch(Deps(), request, catis);
  }
  // Ids "/d/<cati>-<i>" for i from `first` down to `last`, as AddMany names them.
  static std::vector<std::string> Newest(const std::string& cati, int first, int last) {
    // Counts down because AddMany gives higher numbers later times: Newest("image", 49, 0) is 50
    // ids, starting at "/d/image-49".
    std::vector<std::string> ids;
    for (int i = first; i >= last; --i) ids.push_back("/d/" + cati + "-" + std::to_string(i));
    return ids;
  }
  static std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TEST_F(PagingTest, OneCategoryTotalsAllMatchesOnAFullPage) {
  AddMany("image", 250);
  auto first = Page({"image"}, "", "100");
  EXPECT_EQ(Ids(first.FileInfos), Newest("image", 249, 150));
  EXPECT_EQ(first.Total, 250);
  // Only 50 of the 250 rows lie beyond 200, so this page is not full and Total is 50, the rows
  // returned, not the 250 of the first page.
  auto last = Page({"image"}, "200", "100");
  EXPECT_EQ(Ids(last.FileInfos), Newest("image", 49, 0));
  EXPECT_EQ(last.Total, 50);
}

TEST_F(PagingTest, TwoCategoriesFillThePageInOrderAndLaterPagesContinue) {
  AddMany("commondoc", 60);
  AddMany("otherdoc", 60);
  const std::vector<std::string> both = {"commondoc", "otherdoc"};

  auto first = Page(both, "0", "100");
  // The 60 rows of commondoc leave room for 40 of otherdoc, numbers 59 down to 20. The page is
  // full, so Total is -1.
  EXPECT_EQ(Ids(first.FileInfos), Concat(Newest("commondoc", 59, 0), Newest("otherdoc", 59, 20)));
  EXPECT_EQ(first.Total, -1);

  auto second = Page(both, "100", "100");
  EXPECT_EQ(Ids(second.FileInfos), Newest("otherdoc", 19, 0));
  EXPECT_EQ(second.Total, 20);

  // An offset of 70 passes over all 60 rows of commondoc and the 10 newest of otherdoc, so the
  // page starts at number 49.
  auto inside_second = Page(both, "70", "20");
  EXPECT_EQ(Ids(inside_second.FileInfos), Newest("otherdoc", 49, 30));
  EXPECT_EQ(inside_second.Total, -1);

  auto past_end = Page(both, "120", "100");
  EXPECT_TRUE(past_end.FileInfos.empty());
  EXPECT_EQ(past_end.Total, 0);
}

TEST_F(PagingTest, FewerMatchesThanCountTotalTheRowsReturned) {
  AddMany("commondoc", 30);
  AddMany("otherdoc", 30);
  auto got = Page({"commondoc", "otherdoc"}, "", "100");
  EXPECT_EQ(got.FileInfos.size(), 60u);
  EXPECT_EQ(got.Total, 60);
}

TEST_F(PagingTest, EveryRowAppearsExactlyOnceAcrossPages) {
  // Uneven categories, an empty one in between, and runs of equal times.
  std::map<std::string, std::int64_t> time_of;
  std::vector<std::string> all_ids;
  const std::vector<std::pair<std::string, int>> sizes = {
      {"commondoc", 23}, {"otherdoc", 0}, {"audio", 17}, {"video", 5}};
  for (const auto& [cati, n] : sizes) {
    for (int i = 0; i < n; ++i) {
      const std::string id = "/d/" + cati + "-" + std::to_string(i);
      // For i from 0 to 4 this gives 100, 102, 104, 101 and 103, then repeats.
      time_of[id] = 100 + (i * 7) % 5;  // five times shared by several rows, out of insertion order
      Add(cati, {id, time_of[id], 1, "x"});
      all_ids.push_back(id);
    }
  }
  const std::vector<std::string> catis = {"video", "audio", "otherdoc", "commondoc"};

  // One page holding everything: the categories in candidate order, each newest first.
  const std::vector<std::string> whole = Ids(Page(catis, "0", "1000").FileInfos);
  ASSERT_EQ(whole.size(), all_ids.size());
  EXPECT_THAT(whole, ::testing::UnorderedElementsAreArray(all_ids));
  for (std::size_t i = 1; i < whole.size(); ++i) {
    // Times are compared only between neighbours of the same category, since a later category may
    // well start with a newer row.
    const auto prefix = [](const std::string& id) { return id.substr(0, id.rfind('-')); };
    if (prefix(whole[i]) == prefix(whole[i - 1])) EXPECT_GE(time_of[whole[i - 1]], time_of[whole[i]]) << i;
  }
  EXPECT_THAT(whole.front(), ::testing::StartsWith("/d/commondoc-"));
  EXPECT_THAT(whole.back(), ::testing::StartsWith("/d/video-"));

  // The sizes cover the edges: 23 ends a page exactly where commondoc ends, 44 leaves one row for
  // a second page, 45 holds everything and 100 is more than there is.
  for (int count : {1, 3, 7, 17, 23, 44, 45, 100}) {
    SCOPED_TRACE(count);
    std::vector<std::string> seen;
    for (int from = 0;; from += count) {
      auto page = Page(catis, std::to_string(from), std::to_string(count));
      if (page.FileInfos.empty()) break;
      EXPECT_LE(page.FileInfos.size(), static_cast<std::size_t>(count));
      for (const auto& f : page.FileInfos) seen.push_back(f.Id);
      // Ends the test if pages never come back empty, which would otherwise loop forever.
      ASSERT_LT(from, 1000);
    }
    // Compares order as well as content, so rows with equal times must be sorted the same way for
    // each page size. Otherwise a row could repeat on one page and be missing from another.
    EXPECT_EQ(seen, whole);
  }
}

TEST_F(PagingTest, MergedDuplicatesLeaveRoomForTheNextCategory) {
  // a and b share an md5 and are marked as duplicates, so merging keeps just the newer one, a.
  Add("commondoc", {"/d/a", 50, 1, "x", "m", 0, 1});
  Add("commondoc", {"/d/b", 40, 1, "x", "m", 0, 1});
  Add("commondoc", {"/d/c", 30, 1, "x"});
  Add("commondoc", {"/d/d", 20, 1, "x"});
  Add("otherdoc", {"/d/e", 10, 1, "x"});

  SearchInfo merged;
  merged.Count = "3";
  merged.MergeDuplicate = "1";
  auto got = ComplexSearch(Deps(), merged, {"commondoc", "otherdoc"});
  // The first three rows of commondoc are a, b and c. Merging drops b, and the free place goes to
  // e from the next category, not to d.
  EXPECT_EQ(Ids(got.FileInfos), (std::vector<std::string>{"/d/a", "/d/c", "/d/e"}));
  EXPECT_EQ(got.Total, -1);

  SearchInfo plain;
  plain.Count = "3";
  got = ComplexSearch(Deps(), plain, {"commondoc", "otherdoc"});
  EXPECT_EQ(Ids(got.FileInfos), (std::vector<std::string>{"/d/a", "/d/b", "/d/c"}));

  // one category: a page that was not full totals the rows kept
  SearchInfo single;
  single.MergeDuplicate = "1";
  got = ComplexSearch(Deps(), single, {"commondoc"});
  EXPECT_EQ(Ids(got.FileInfos), (std::vector<std::string>{"/d/a", "/d/c", "/d/d"}));
  EXPECT_EQ(got.Total, 3);
}

TEST_F(PagingTest, MaxSizeZeroMeansNoUpperBound) {
  // An empty file and one of 1 GiB: a bound of 0 taken literally would lose the second.
  Add("commondoc", {"/d/empty", 20, 0, "x"});
  Add("commondoc", {"/d/big", 10, 1 << 30, "x"});
  SearchInfo request;
  request.MaxSize = "0";
  auto got = ComplexSearch(Deps(), request, {"commondoc"});
  EXPECT_EQ(Ids(got.FileInfos), (std::vector<std::string>{"/d/empty", "/d/big"}));
}

TEST_F(PagingTest, SearchSourceChoosesHowContentMatches) {
  Add("commondoc", {"/d/soup", 10, 1, "txt"});
  AddText("commondoc", "/d/soup", "alphabet soup");
  SearchInfo indexed;
  // The default source matches whole words, and "alpha" is only the start of "alphabet". With
  // SearchSource 1 the same keyword is looked for as a substring and is found.
  indexed.Keyword = "alpha";
  EXPECT_TRUE(ComplexSearch(Deps(), indexed, {"commondoc"}).FileInfos.empty());
  SearchInfo substring;
  substring.Keyword = "alpha";
  substring.SearchSource = 1;
  EXPECT_EQ(Ids(ComplexSearch(Deps(), substring, {"commondoc"}).FileInfos), std::vector<std::string>{"/d/soup"});
}

TEST_F(PagingTest, ACountThatIsNoNumberFailsOnlyWhenACategoryIsSearched) {
  SearchInfo request;
  request.Count = "lots";
  EXPECT_THROW(ComplexSearch(Deps(), request, {"commondoc"}), StoreError);
  // The same bad count passes when no known category is named: the result is empty with a Total of
  // 0, and nothing is thrown.
  SearchInfo nothing;
  nothing.Count = "lots";
  auto got = ComplexSearch(Deps(), nothing, {"bogus"});
  EXPECT_TRUE(got.FileInfos.empty());
  EXPECT_EQ(got.Total, 0);
}

// The page maximum holds across categories, in both modes.
TEST_F(PagingTest, ACountAboveTheMaximumGetsTheMaximum) {
  AddMany("commondoc", 4);
  AddMany("otherdoc", 4);
  // Deps returns a new value, so the lower maximum applies to this copy alone.
  SearchDeps capped = Deps();
  capped.max_count = 6;
  SearchInfo request;
  request.Count = "99999999999";
  auto both = ComplexSearch(capped, request, {"commondoc", "otherdoc"});
  // Four rows of commondoc and two of otherdoc: the maximum limits the whole page, not each
  // category.
  EXPECT_EQ(both.FileInfos.size(), 6u);
  EXPECT_EQ(both.Total, -1);
  // A negative count also gets the maximum, now 6, and the category has only 4 rows to give.
  request.Count = "-1";
  auto single = ComplexSearch(capped, request, {"otherdoc"});
  EXPECT_EQ(single.FileInfos.size(), 4u);
  capped.max_count = 3;
  single = ComplexSearch(capped, request, {"otherdoc"});
  EXPECT_EQ(single.FileInfos.size(), 3u);
  EXPECT_EQ(single.Total, 4);  // a full page: all matches are counted
}

}  // namespace
}  // namespace quorvel::service
