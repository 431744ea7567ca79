/*
 * Checks how statements queued per category reach their stores. AddSQLs puts a statement in the
 * queue of its category, and Flush runs the queues longer than a threshold, each as a transaction
 * of its own. The tests read the result back from the stores and count transactions in the
 * write-ahead log, which shows whether a queue was really written in one piece. Later tests cover
 * a failing queue, unknown categories and adding while a flush is running.
 */
#include "search/fileindex/batch_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "datastore/file_cati.h"
#include "datastore/store_fixture.h"
#include "datastore/stores.h"

namespace quorvel::fileindex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using datastore::testing::OpenStoresTest;

const std::string kInsertFile = "insert into t_file(id, file_name, size) values(?, ?, ?)";

// The integers in a write-ahead log are stored big-endian, whatever the machine's own order.
std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The transactions committed to a database since its write-ahead log was last reset: the
// frames of the current log generation (same salts as the header) that end a commit.
int WalCommits(const std::string& db_path) {
  // The log is a 32-byte header followed by frames, each made of a 24-byte header and one page.
  // With pages of 4096 bytes the frames start at 32, 4152, 8272 and so on.
  std::string wal = quorvel::testing::ReadText(db_path + "-wal");
  constexpr std::size_t kHeader = 32, kFrameHeader = 24;
  // A store that was never written has no log or an empty one, which counts as no commits.
  if (wal.size() < kHeader) return 0;
  auto* bytes = reinterpret_cast<const unsigned char*>(wal.data());
  const std::uint32_t page_size = BigEndian32(bytes + 8);
  int commits = 0;
  // The condition asks for a complete frame, so a piece cut off at the end is not read.
  for (std::size_t at = kHeader; at + kFrameHeader + page_size <= wal.size(); at += kFrameHeader + page_size) {
    // The salts are at offset 16 of the log header and at offset 8 of a frame. A reset log is
    // overwritten from the start, so the first frame with other salts ends the current generation.
    if (std::memcmp(bytes + at + 8, bytes + 16, 8) != 0) break;  // a frame of an older generation
    // This field holds the database size in pages for the frame that ends a commit and 0 for the
    // others. A transaction that changes three pages adds three frames but counts once.
    if (BigEndian32(bytes + at + 4) != 0) ++commits;
  }
  return commits;
}

class BatchRunTest : public OpenStoresTest {
 protected:
  // Queues n file rows named <cati>-<first>, <cati>-<first + 1>, ...
  static void QueueFiles(BatchRun& batch, std::string_view cati, int n, int first = 0) {
    // The ids continue from first, so a second call with the next number keeps them unique and in
    // a known order.
    for (int i = first; i < first + n; ++i) {
      std::string id = std::string(cati) + "-" + std::to_string(i);
      ASSERT_TRUE(batch.AddSQLs(cati, kInsertFile, {id, id, std::int64_t{i}}));
    }
  }

  std::int64_t Rows(std::string_view cati) const {
    return datastore::testing::CountOf(Store(cati), "select count(1) as total from t_file");
  }

  std::vector<std::string> IdsInWriteOrder(std::string_view cati) const {
    // Sorting by internal_id gives the order of insertion, which the id text would not: "x-10"
    // sorts before "x-2".
    return datastore::testing::Ids(Store(cati), "select id from t_file order by internal_id");
  }

  int Commits(std::string_view cati) const { return WalCommits(StorePath(datastore::StoreFileName(cati))); }
};

struct FlushCase {
  const char* name;
  std::map<std::string_view, int> queued;  // statements per category
  std::int32_t threshold;
  std::map<std::string_view, int> written;  // categories whose queue runs, and its rows
};

void PrintTo(const FlushCase& c, std::ostream* os) { *os << c.name; }

// The base class supplies fresh stores for each case, so the commit counts start from a known
// state.
class FlushThresholdTest : public BatchRunTest, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(FlushThresholdTest, RunsEachQueuePastTheThresholdAsOneTransaction) {
  const FlushCase& c = GetParam();
  auto batch = std::make_unique<BatchRun>(*stores_);
  for (auto [cati, n] : c.queued) QueueFiles(*batch, cati, n);

  batch->Flush(c.threshold);

  // The loop covers the other categories as well, so a statement written to the wrong store is
  // noticed too.
  for (std::string_view cati : datastore::kAllFileCatis) {
    auto it = c.written.find(cati);
    const int expected_rows = it == c.written.end() ? 0 : it->second;
    EXPECT_EQ(Rows(cati), expected_rows) << cati;
    // Four rows in one commit prove the single transaction. A count of 0 shows that a queue below
    // the threshold was not touched.
    EXPECT_EQ(Commits(cati), expected_rows > 0 ? 1 : 0) << cati;
  }

  // Queues that stayed are kept whole and in order: a final flush writes them.
  batch->Flush(0);
  // Queues already written are checked here as well: the second flush must not write their rows
  // again.
  for (auto [cati, n] : c.queued) {
    std::vector<std::string> expected;
    for (int i = 0; i < n; ++i) expected.push_back(std::string(cati) + "-" + std::to_string(i));
    EXPECT_EQ(IdsInWriteOrder(cati), expected) << cati;
  }
}

// The threshold has to be exceeded, not just reached: with 2, a queue of three runs and a queue of
// two stays. With 0, one statement is enough.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, FlushThresholdTest,
    ::testing::Values(
        FlushCase{"FourStatementsPastTwo", {{"commondoc", 4}}, 2, {{"commondoc", 4}}},
        FlushCase{"ExactlyThresholdStays", {{"commondoc", 2}}, 2, {}},
        FlushCase{"OnlyQueuesPastTheThreshold", {{"commondoc", 3}, {"image", 1}, {"others", 2}}, 2, {{"commondoc", 3}}},
        FlushCase{"ZeroRunsEveryNonEmptyQueue", {{"otherdoc", 1}, {"folder", 5}}, 0, {{"otherdoc", 1}, {"folder", 5}}},
        FlushCase{"ZeroOnEmptyQueuesTouchesNoStore", {}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One bad statement costs its whole queue, the good statements before and after it included, but
// not the other categories. The error is thrown only after those have run.
TEST_F(BatchRunTest, FailedQueueIsRolledBackDroppedAndTheNextFlushWorks) {
  auto batch = std::make_unique<BatchRun>(*stores_);
  ASSERT_TRUE(batch->AddSQLs("commondoc", kInsertFile, {"a", "a", 1}));
  ASSERT_TRUE(batch->AddSQLs("commondoc", kInsertFile, {"b", "b", 2}));
  ASSERT_TRUE(batch->AddSQLs("commondoc", kInsertFile, {"a", "a", 3}));  // t_file.id is unique
  ASSERT_TRUE(batch->AddSQLs("commondoc", kInsertFile, {"c", "c", 4}));
  QueueFiles(*batch, "video", 2);

  EXPECT_THROW(batch->Flush(0), StoreError);
  EXPECT_EQ(Rows("commondoc"), 0);
  EXPECT_EQ(Rows("video"), 2) << "the other categories still run";
  EXPECT_EQ(ErrorLinesWith("batch error :").size(), 1u);
  // The count is that of the whole queue, so it includes the fourth statement, which comes after
  // the failing one.
  EXPECT_THAT(ErrorLinesWith("batch dropped :"), ElementsAre(HasSubstr("batch dropped :commondoc statements:4 UNIQUE constraint failed")));

  // Kept, the bad queue would fail again here.
  ASSERT_TRUE(batch->AddSQLs("commondoc", kInsertFile, {"d", "d", 5}));
  EXPECT_NO_THROW(batch->Flush(0));
  EXPECT_THAT(IdsInWriteOrder("commondoc"), ElementsAre("d"));
}

TEST_F(BatchRunTest, RefusesCategoriesOutsideTheNine) {
  auto batch = std::make_unique<BatchRun>(*stores_);
  // Names are matched exactly, so a capital letter is enough to be refused. The refusal happens
  // when adding, and the flush afterwards has nothing to run.
  for (const char* name : {"Commondoc", "all", "", "mycat"}) {
    auto added = batch->AddSQLs(name, kInsertFile, {"x", "x", 1});
    ASSERT_FALSE(added) << name;
    EXPECT_EQ(added.error().text, std::string("not a category: ") + name);
  }
  EXPECT_NO_THROW(batch->Flush(0));
  for (std::string_view cati : datastore::kAllFileCatis) EXPECT_EQ(Rows(cati), 0) << cati;
}

TEST_F(BatchRunTest, StatementsAddedWhileAFlushWritesWaitForTheNextFlush) {
  datastore::testing::CommitGate gate;
  // The stores of the fixture are given up first, because the same files are opened again with the
  // options of the gate.
  stores_.reset();
  auto opened = datastore::InitDs(data_ + "/files.sqlite", datastore::testing::kDistBin, gate.Options());
  ASSERT_TRUE(opened) << opened.error().text;
  stores_ = std::move(*opened);
  BatchRun batch(*stores_);
  QueueFiles(batch, "commondoc", 3);

  // The gate is armed only after the three statements are queued, so it is the commit of the flush
  // that is held.
  gate.Arm();
  std::thread flusher([&] { batch.Flush(0); });
  gate.WaitUntilHeld();
  // The batch of three is open on the store: adding does not wait for it.
  auto added = std::async(std::launch::async, [&] { QueueFiles(batch, "commondoc", 2, 3); });
  // The result is taken before the gate opens, so being ready means that both adds finished during
  // the held commit. The limit of a minute turns a blocked add into a failed check instead of a
  // hang.
  const bool added_while_open = added.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // The flusher cannot finish before this, so the release has to come ahead of the join.
  gate.Release();
  flusher.join();
  added.get();
  EXPECT_TRUE(added_while_open);
  // The two late statements stay out of the transaction that was already open.
  EXPECT_EQ(Rows("commondoc"), 3);

  batch.Flush(0);
  EXPECT_THAT(IdsInWriteOrder("commondoc"),
              ElementsAre("commondoc-0", "commondoc-1", "commondoc-2", "commondoc-3", "commondoc-4"));
}

// Small flushes run all the time while eight threads add to three shared queues. A statement lost
// or written twice during the swap of a queue would change the final counts.
TEST_F(BatchRunTest, ConcurrentAddsAndFlushesLoseNothing) {
  constexpr int kThreads = 8, kPerThread = 150;
  constexpr std::string_view kCatis[] = {"commondoc", "image", "others"};
  auto batch = std::make_unique<BatchRun>(*stores_);
  std::atomic<bool> adding{true};
  std::thread flusher([&] {
    while (adding) batch->Flush(40);
  });
  std::vector<std::thread> adders;
  for (int t = 0; t < kThreads; ++t) {
    adders.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Thread and index together make the id unique across all adders, so no insert fails on a
        // duplicate.
        std::string id = std::to_string(t) + "/" + std::to_string(i);
        ASSERT_TRUE(batch->AddSQLs(kCatis[i % 3], kInsertFile, {id, id, std::int64_t{i}}));
      }
    });
  }
  for (auto& a : adders) a.join();
  // The flusher is stopped only after the adders are done, and the last flush comes after both. It
  // picks up the queues that never got past 40.
  adding = false;
  flusher.join();
  batch->Flush(0);

  // Each thread sends 150 / 3 = 50 statements to each category, so eight threads give 400 rows in
  // each.
  for (std::string_view cati : kCatis) EXPECT_EQ(Rows(cati), kThreads * kPerThread / 3) << cati;
}

}  // namespace
}  // namespace quorvel::fileindex
