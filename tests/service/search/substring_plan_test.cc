// The choice between reading t_file newest first and reading every text first: newest first
// only when the terms are common enough that a page fills after a share of the rows.
#include "service/substring_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search_fixture.h"
#include "service/category_query_sql.h"

namespace quorvel::service {
namespace {

class SubstringPlanTest : public testing::SearchStoresTest {
 protected:
  // rows files, every other one with a text; one text in every `rare_every` holds "rare".
  void Fill(int rows, int rare_every) {
    std::vector<datastore::CommonSQL> batch;
    for (int i = 0; i < rows; ++i) {
      const std::string id = "/d/file-" + std::to_string(i);
      batch.push_back({"insert into t_file(id, file_name, modify_time, size, ext) values (?, ?, ?, 1, 'txt')",
                       {id, "file-" + std::to_string(i), std::int64_t{1000 + i}}});
      if (i % 2 == 0) {
        const std::string text = "common words " + std::string(i % (2 * rare_every) == 0 ? "rare" : "plain");
        batch.push_back({"insert into t_content(id, content) values (?, ?)", {id, text}});
      }
    }
    Store("commondoc").BatchRun(batch);
  }
  bool NewestFirst(const std::string& term, std::int64_t page_end) {
    return NewestFirstPays(Store("commondoc"), parseKeyword(term), page_end, false);
  }
};

TEST_F(SubstringPlanTest, CommonTermsReadNewestFirstAndRareOnesEveryTextFirst) {
  Fill(4000, 1000);
  EXPECT_TRUE(NewestFirst("COMMON", 100));
  EXPECT_TRUE(NewestFirst("words|nowhere", 100));
  EXPECT_FALSE(NewestFirst("rare", 100));
  EXPECT_FALSE(NewestFirst("nowhere", 100));
  EXPECT_FALSE(NewestFirst("common nowhere", 100));
  // A page as long as the matches reads every row newest first: text first costs less.
  EXPECT_FALSE(NewestFirst("common", 2000));
}

TEST_F(SubstringPlanTest, StoresWithoutTextsReadTextsFirst) {
  AddMany("commondoc", 50);
  EXPECT_FALSE(NewestFirst("common", 10));
}

// Read newest first, each text is read by the rid its id was last written with, when that row
// holds the id in the read's own snapshot, else through the id index: texts replaced after a
// read began (under newer rids) are still read as that read sees them.
TEST_F(SubstringPlanTest, TextsReplacedAfterAReadBeganAreReadAsThatReadSeesThem) {
  datastore::SqliteStore& store = Store("commondoc");
  const std::string insert_file = "insert into t_file(id, file_name, modify_time, size, ext) values (?, ?, ?, 1, 'txt')";
  const std::string insert_text = "insert into t_content(id, content) values (?, ?)";
  store.BatchRun({{insert_file, {"/d/a.txt", "a.txt", std::int64_t{1}}},
                  {insert_file, {"/d/b.txt", "b.txt", std::int64_t{2}}},
                  {insert_file, {"/d/c.txt", "c.txt", std::int64_t{3}}},
                  {insert_text, {"/d/a.txt", "old budget"}},
                  {insert_text, {"/d/b.txt", "old budget"}}});
  bean::SearchInfo request;
  request.Keyword = "budget";
  request.SearchSource = 1;
  const QueryParts parts = OnlyRowsThatMayHaveText(
      BuildQueryParts(request, {}, ContentMatch::kSubstring, SubstringTest::kCheapestSame));
  const PageStatement page = BuildPageStatement(parts, ContentMatch::kSubstring, false, 0, 100, 0);
  auto ids_of = [](const std::vector<bean::FileInfo>& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.Id);
    return ids;
  };

  auto text_ids = store.ReadTextIds();
  ASSERT_TRUE(text_ids);
  auto read = store.ReadNameCandidates({{{"txt"}, false}, {}, 1000});
  ASSERT_TRUE(read);
  store.BatchRun({{"insert or replace into t_content(id, content) values (?, 'new')", {"/d/a.txt"}},
                  {"delete from t_content where id = ?", {"/d/b.txt"}},
                  {insert_text, {"/d/b.txt", "newer"}},
                  {insert_text, {"/d/c.txt", "new budget"}}});
  std::vector<bean::FileInfo> seen;
  read->CommonSelect(page.sql, page.params, seen);
  EXPECT_EQ(ids_of(seen), (std::vector<std::string>{"/d/b.txt", "/d/a.txt"}));

  read.reset();
  std::vector<bean::FileInfo> now;
  store.CommonSelect(page.sql, page.params, now);
  EXPECT_EQ(ids_of(now), (std::vector<std::string>{"/d/c.txt"}));
}

}  // namespace
}  // namespace quorvel::service
