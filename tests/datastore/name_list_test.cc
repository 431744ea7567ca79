// The in-memory name list of a store: it follows every committed change of t_file's names and
// ids, never a rolled-back one, answers only what it can match byte for byte, and each answer
// comes with a read that shows the store exactly as the list did.
#include "datastore/name_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "datastore/sqlite_store.h"
#include "datastore/store_fixture.h"

namespace quorvel::datastore {
namespace {

using namespace std::chrono_literals;
using testing::IdOnly;
using testing::TempStoresTest;

// Takes the id and the file name; time and size don't matter to these cases.
const std::string kInsert = "insert into t_file(id, file_name, modify_time, size) values(?, ?, 1, 1)";

// A query holds the terms for the name, the terms for the folder part and the largest number of
// rows wanted. With any set, one matching term is enough; otherwise all must match.
NameList::Query Names(std::vector<std::string> terms, bool any = false) { return {{std::move(terms), any}, {}, 1000}; }
NameList::Query Folders(std::vector<std::string> terms) { return {{}, {std::move(terms), false}, 1000}; }

class NameListTest : public TempStoresTest {
 protected:

  // Takes the name from the id's last segment: "/a/one.doc" gets "one.doc". An id without a slash
  // becomes its own name, because npos + 1 is 0.
  void Add(SqliteStore& store, const std::string& id) {
    store.CommonRun(kInsert, {id, id.substr(id.rfind('/') + 1)});
  }

  // The ids of the candidate rows, read inside the read that came with them; {"<none>"} when
  // the list gave no answer.
  static std::vector<std::string> Candidates(SqliteStore& store, const NameList::Query& query) {
    auto read = store.ReadNameCandidates(query);
    if (!read) return {"<none>"};
    std::vector<IdOnly> rows;
    // json_each turns the rowids, say "[3,7]", into rows, and cross join makes SQLite walk that
    // list first and look up t_file for each. Sorting by id gives a fixed order, upper case before
    // lower: "/Projects" comes before "/a".
    read->CommonSelect("select f.id as id from json_each(?) l cross join t_file f on f.internal_id = l.value "
                       "order by f.id",
                       {fmt::format("[{}]", fmt::join(read->rowids(), ","))}, rows);
    std::vector<std::string> ids;
    for (auto& r : rows) ids.push_back(r.Id);
    return ids;
  }
};

using Ids = std::vector<std::string>;

TEST_F(NameListTest, FollowsEveryCommittedChangeOfNamesAndIds) {
  auto store = OpenListedStore();
  store->BatchRun({{kInsert, {"/a/Report.doc", "Report.doc"}},
                   {kInsert, {"/a/plan.txt", "plan.txt"}},
                   {kInsert, {"/Projects/x/notes.md", "notes.md"}}});
  // One change, then one query: what labels a failure, and want holds the ids in sorted order. An
  // empty change asks again about the state left by the step before.
  struct Step {
    const char* what;
    std::function<void()> change;
    NameList::Query query;
    Ids want;
  };
  // The steps share one store and build on each other, so their order matters: the upsert, for
  // one, needs the id that the move created.
  const std::vector<Step> steps = {
      {"ASCII letters in any case", [] {}, Names({"REPORT"}), {"/a/Report.doc"}},
      {"folder part only", [] {}, Folders({"projects/"}), {"/Projects/x/notes.md"}},
      {"a name is no folder", [] {}, Folders({"notes"}), {}},
      {"terms of an OR", [] {}, Names({"plan", "notes"}, true), {"/Projects/x/notes.md", "/a/plan.txt"}},
      {"terms of an AND", [] {}, Names({"plan", ".txt"}), {"/a/plan.txt"}},
      {"renamed and moved",
       [&] {
         store->CommonRun("update t_file set id = ?, file_name = ? where id = ?",
                          {"/b/budget.doc", "budget.doc", "/a/Report.doc"});
       },
       Names({"report"}),
       {}},
      {"under its new name", [] {}, Names({"budget"}), {"/b/budget.doc"}},
      {"under its new folder", [] {}, Folders({"/b/"}), {"/b/budget.doc"}},
      {"deleted", [&] { store->CommonRun("delete from t_file where id = ?", {"/a/plan.txt"}); }, Names({"plan"}), {}},
      {"a rolled-back batch leaves no trace",
       [&] {
         // The first insert is valid and the second names a missing table, so a row has already
         // been written when the batch fails and is undone.
         EXPECT_THROW(store->BatchRun({{kInsert, {"/c/report2", "report2"}}, {"insert into nowhere values(1)", {}}}),
                      StoreError);
       },
       Names({"report"}),
       {}},
      {"an upsert that renames",
       [&] {
         // The id exists, so the conflict branch runs and changes file_name while the id stays.
         store->BatchRun({{"insert into t_file(id, file_name) values(?, ?) on conflict(id) do update set "
                           "file_name = excluded.file_name",
                           {"/b/budget.doc", "other.doc"}}});
       },
       Names({"budget"}),
       {"/b/budget.doc"}},  // odd now: its name is not its id's last segment, so always a candidate
      {"a whole-table delete", [&] { store->CommonRun("delete from t_file"); }, Names({"o"}), {}},
      {"inserted again", [&] { Add(*store, "/d/Report.doc"); }, Names({"report"}), {"/d/Report.doc"}},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(Candidates(*store, step.query), step.want) << step.what;
  }
}

TEST_F(NameListTest, RowsThatLikeMayReadOtherwiseAreAlwaysCandidates) {
  auto store = OpenListedStore();
  Add(*store, "/a/report.doc");
  Add(*store, "/a/\xff" "bad.doc");                                       // not UTF-8
  Add(*store, "/a/\xef\xbf\xbf.doc");                                     // U+FFFF, read as U+FFFD
  store->CommonRun(kInsert, {"/a/real.doc", "shown.doc"});                 // not the id's last segment
  store->CommonRun("insert into t_file(id, file_name) values(?, null)", {"/a/null.doc"});
  store->CommonRun("insert into t_file(id, file_name) values(?, ?)", {"no-slash", "no-slash"});
  // No row contains "zzz", so these come back for their form alone, while the ordinary
  // "/a/report.doc" is filtered out. The order is by bytes: 0xef before 0xff, and "/" before "n".
  const Ids odd = {"/a/null.doc", "/a/real.doc", "/a/\xef\xbf\xbf.doc", "/a/\xff" "bad.doc", "no-slash"};
  EXPECT_EQ(Candidates(*store, Names({"zzz"})), odd);
  EXPECT_EQ(Candidates(*store, Folders({"zzz"})), odd);
}

TEST_F(NameListTest, AnswersOnlyWhatItCanMatchByteForByte) {
  auto store = OpenListedStore();
  Add(*store, "/a/one.doc");
  Add(*store, "/a/two.doc");
  EXPECT_EQ(Candidates(*store, Names({"\xef\xbf\xbf"})), Ids{"<none>"}) << "U+FFFF: LIKE reads it as U+FFFD";
  EXPECT_EQ(Candidates(*store, Names({"\xff"})), Ids{"<none>"}) << "not UTF-8";
  // Two rows match. A limit of 1 gives no answer instead of a shortened one; a limit of 2 is just
  // enough.
  EXPECT_EQ(Candidates(*store, NameList::Query{{{".doc"}, false}, {}, 1}), Ids{"<none>"}) << "more than asked for";
  EXPECT_EQ(Candidates(*store, NameList::Query{{{".doc"}, false}, {}, 2}), (Ids{"/a/one.doc", "/a/two.doc"}));
}

TEST_F(NameListTest, IsReadFromTheStoreWhenOpened) {
  {
    // The inner block ends this store's life before the next one opens, so the second list can't
    // have learned the names from these inserts.
    auto store = OpenListedStore();
    Add(*store, "/kept/Alpha.txt");
    Add(*store, "/kept/beta.txt");
  }
  auto store = OpenListedStore();
  EXPECT_EQ(store->NameListRows(), 2u);
  EXPECT_EQ(Candidates(*store, Names({"alpha"})), Ids{"/kept/Alpha.txt"});
  EXPECT_EQ(Candidates(*store, Folders({"KEPT"})), (Ids{"/kept/Alpha.txt", "/kept/beta.txt"}));
}

TEST_F(NameListTest, AnswersBesideAnOpenBatchWithoutItsRows) {
  // Declared before the store, so it is destroyed after it.
  testing::CommitGate gate;
  auto store = OpenListedStore(gate.Options());
  Add(*store, "/old/report.doc");
  // Armed after the first Add, whose commit must go through; the batch's commit is the one to be
  // held.
  gate.Arm();
  std::thread writer([&] {
    std::vector<CommonSQL> batch;
    for (int r = 0; r < 20; ++r) batch.push_back({kInsert, {fmt::format("/new/report-{}", r), fmt::format("report-{}", r)}});
    store->BatchRun(batch);
  });
  // Without this wait the query could run before the batch had begun and prove nothing.
  gate.WaitUntilHeld();
  // Guard against a deadlock only: an answer that waited for the batch would never come.
  auto during = std::async(std::launch::async, [&] { return Candidates(*store, Names({"report"})); });
  // The result is kept and checked after the release and the join: leaving the test early would
  // destroy a joinable thread, which ends the process, and the future would wait for its task.
  const bool answered = during.wait_for(60s) == std::future_status::ready;
  gate.Release();
  writer.join();
  ASSERT_TRUE(answered) << "the name list waited for the open batch";
  EXPECT_EQ(during.get(), Ids{"/old/report.doc"});
  // The old row and the batch's 20, visible once the commit is through.
  EXPECT_EQ(Candidates(*store, Names({"report"})).size(), 21u);
}

// Readers beside a stream of batches: each answer's candidates and the rows its read shows
// are whole batches, and the same ones.
TEST_F(NameListTest, AnswersAndTheirReadsShowTheSameWholeBatches) {
  auto store = OpenListedStore();
  // The table peaks at 800 rows: 30 batches of 40, less the ten batches deleted again. That stays
  // below the limit of 1000 in Names, so raising these numbers could make the list stop answering.
  constexpr int kBatches = 30, kRows = 40, kReaders = 4;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, answers{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t)
    readers.emplace_back([&] {
      while (!done) {
        auto read = store->ReadNameCandidates(Names({"row"}));
        // No answer is neither torn nor counted; the reader simply tries again.
        if (!read) continue;
        std::vector<CountRow> count;
        read->CommonSelect("select count(1) as total from t_file", {}, count);
        const auto listed = static_cast<std::int64_t>(read->rowids().size());
        // A remainder would show part of a batch; for example, 60 rows would be one and a half. A
        // count that differs from the list's would mean that the list and its read show different
        // states.
        if (listed % kRows != 0 || count.at(0).Total != listed) ++torn;
        ++answers;
      }
    });
  for (int b = 0; b < kBatches; ++b) {
    std::vector<CommonSQL> batch;
    for (int r = 0; r < kRows; ++r)
      batch.push_back({kInsert, {fmt::format("/p/{}/row{}", b, r), fmt::format("row{}", r)}});
    // Every third batch also deletes the one before it, so batch 2 removes "/p/1/" while adding
    // its own 40 rows. The total remains a multiple of 40 only if both take effect together. The
    // slash after the number keeps "/p/1/%" from matching "/p/10/".
    if (b % 3 == 2) batch.push_back({"delete from t_file where id like ?", {fmt::format("/p/{}/%", b - 1)}});
    store->BatchRun(batch);
  }
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn, 0);
  // Without any answer, the check for torn ones would pass without having tested anything.
  EXPECT_GT(answers, 0);
}

}  // namespace
}  // namespace quorvel::datastore
