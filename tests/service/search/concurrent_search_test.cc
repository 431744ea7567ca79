// A search answered while an index batch holds the writer open: no waiting on the write, and
// none of the batch's rows in the reply until it commits.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "datastore/store_fixture.h"
#include "datastore/stores.h"
#include "service/config/config.h"
#include "service/config/setup.h"
#include "service/search.h"

namespace quorvel::service {
namespace {

using namespace std::chrono_literals;

class ConcurrentSearchTest : public datastore::testing::TempStoresTest {};

TEST_F(ConcurrentSearchTest, SearchIsAnsweredBesideAnOpenBatchAndSeesOnlyCommittedRows) {
  datastore::testing::CommitGate gate;
  auto opened = datastore::InitDs(data_ + "/files.sqlite", datastore::testing::kDistBin, gate.Options());
  ASSERT_TRUE(opened) << opened.error().text;
  auto& stores = **opened;
  config::ConfigTable table(stores.ConfigStore());
  config::Setup setup(table);
  const SearchDeps deps{stores, setup};

  auto& store = stores.StoreOf("commondoc");
  store.CommonRun("insert into t_file(id, file_name, modify_time, size, ext) values (?, ?, 5, 1, 'txt')",
                  {"/old/report.txt", "report.txt"});
  store.CommonRun("insert into t_content(id, content) values (?, ?)", {"/old/report.txt", "quarterly report"});

  gate.Arm();
  std::thread indexer([&] {
    std::vector<datastore::CommonSQL> batch;
    for (int i = 0; i < 20; ++i) {
      const std::string id = "/new/report-" + std::to_string(i) + ".txt";
      batch.push_back({"insert into t_file(id, file_name, modify_time, size, ext) values (?, ?, 9, 1, 'txt')",
                       {id, id.substr(5)}});
      batch.push_back({"insert into t_content(id, content) values (?, ?)", {id, "quarterly report"}});
    }
    batch.push_back({"update t_file set file_name = 'renamed.txt' where id = ?", {"/old/report.txt"}});
    store.BatchRun(batch);
  });
  gate.WaitUntilHeld();  // the batch holds the writer, its transaction open

  bean::SearchInfo by_name;
  by_name.FileName = "report";
  bean::SearchInfo by_content;
  by_content.Keyword = "quarterly";
  const std::vector<std::string> catis = {"commondoc", "image"};
  // Guard against a deadlock only: a search that waited for the batch would never return.
  auto searched = std::async(std::launch::async, [&] {
    return std::pair{ComplexSearch(deps, by_name, catis), ComplexSearch(deps, by_content, catis)};
  });
  const bool answered = searched.wait_for(60s) == std::future_status::ready;
  gate.Release();
  indexer.join();
  ASSERT_TRUE(answered) << "a search waited for the open batch";
  const auto [names, contents] = searched.get();
  for (const auto* got : {&names, &contents}) {
    ASSERT_EQ(got->FileInfos.size(), 1u);
    EXPECT_EQ(got->FileInfos[0].Id, "/old/report.txt");
    EXPECT_EQ(got->FileInfos[0].FileName, "report.txt");
    EXPECT_EQ(got->Total, 1);
  }

  // Committed: every row of the batch at once.
  EXPECT_EQ(ComplexSearch(deps, by_name, catis).FileInfos.size(), 20u);
  EXPECT_EQ(ComplexSearch(deps, by_content, catis).FileInfos.size(), 21u);
}

}  // namespace
}  // namespace quorvel::service
