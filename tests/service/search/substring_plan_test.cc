// The choice between reading t_file newest first and reading every text first: newest first
// only when the terms are common enough that a page fills after a share of the rows.
#include "service/substring_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search_fixture.h"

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

}  // namespace
}  // namespace quorvel::service
