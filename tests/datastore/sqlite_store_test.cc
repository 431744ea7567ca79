/*
 * Exercises a store against real temporary databases: statements go in through the run, select and
 * batch calls, and the outcome is read back with count queries and from the error log on disk. The
 * databases and their tables come from the fixture's SetUp, so a test needs only to open a store
 * before its first statement. Tests about age or idleness pass in a clock that they move by hand,
 * while the concurrency tests share one store between threads and look for row counts that only a
 * half-finished batch could give. Clocks, gates and report streams are handed over by pointer or
 * reference, so they are declared before the store that uses them.
 */
#include "datastore/sqlite_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include "datastore/store_fixture.h"

namespace quorvel::datastore {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;
using datastore::CountRow;
using testing::CountOf;
using testing::Ids;
using testing::TempStoresTest;

// Kept in hours so that 29 * kDay is still a std::chrono::hours, 696 of them, and fits
// RetireCase::gaps without a cast.
constexpr auto kDay = std::chrono::hours(24);

// Time stands still until Advance or SleepFor moves it, and SleepFor returns at once, so a month
// of waiting costs nothing. now_ has no lock, so the clock may only be moved while no other thread
// is using it.
class ManualClock final : public Clock {
 public:
  std::chrono::system_clock::time_point Now() const override { return now_; }
  void SleepFor(std::chrono::milliseconds d) override { now_ += d; }
  void Advance(std::chrono::system_clock::duration d) { now_ += d; }

 private:
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
};

class SqliteStoreTest : public TempStoresTest {
 protected:
  // A failed open is recorded with EXPECT rather than ASSERT, since gtest's fatal assertions need
  // a function that returns void. The caller then gets null.
  std::unique_ptr<SqliteStore> OpenStore(const std::string& file, SqliteStore::Options options = {}) {
    auto store = SqliteStore::Open(StorePath(file), SetupForProgramFolder(testing::kDistBin), options);
    EXPECT_TRUE(store) << store.error().text;
    return store ? std::move(*store) : nullptr;
  }
};

const std::string kTagInsert = "insert into t_tag(tag_value, refer_num) values(?, ?)";

// The third statement breaks the unique rule after two have succeeded, so the count of 0
// afterwards proves that those two were rolled back and not merely that the batch stopped.
TEST_F(SqliteStoreTest, FailingBatchLeavesNothingAppliedAndTheStoreUsable) {
  auto store = OpenStore("files.sqlite");
  std::vector<CommonSQL> batch = {{kTagInsert, {"a", 1}},
                                  {kTagInsert, {"b", 1}},
                                  {kTagInsert, {"a", 2}},  // tag_value is unique
                                  {kTagInsert, {"c", 1}},
                                  {kTagInsert, {"d", 1}}};
  try {
    store->BatchRun(batch);
    FAIL() << "the batch should fail";
  } catch (const StoreError& e) {
    // The exception carries SQLite's bare message; the statement and its parameters appear only in
    // the log line checked below.
    EXPECT_STREQ(e.what(), "UNIQUE constraint failed: t_tag.tag_value");
  }
  EXPECT_EQ(CountOf(*store, "select count(1) as total from t_tag"), 0);
  auto logged = ErrorLinesWith("batch error :");
  // One line for a batch of five: the failing statement is logged, not its neighbours.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0], HasSubstr("] batch error :" + kTagInsert + "[a 2] UNIQUE constraint failed: t_tag.tag_value"));

  store->BatchRun({});  // an empty batch leaves no trace
  // Reuses the values "a" and "b", which would hit the unique rule again had anything of the
  // failed batch survived.
  store->BatchRun({{kTagInsert, {"a", 1}}, {kTagInsert, {"b", 1}}});
  EXPECT_EQ(CountOf(*store, "select count(1) as total from t_tag"), 2);
  // Still the single line from the failed batch, so neither the empty nor the successful one
  // logged an error.
  EXPECT_EQ(ErrorLogLines().size(), 1u);
}

// Here each statement succeeds and it is the COMMIT itself that fails, which needs its own
// rollback path.
TEST_F(SqliteStoreTest, FailingCommitRollsBack) {
  auto store = OpenStore("files.sqlite");
  // SQLite keeps this setting per connection and ignores changes to it inside a transaction, so it
  // is set by a separate call before the batch and must reach the connection that the batch uses.
  store->CommonRun("PRAGMA foreign_keys = ON");
  store->CommonRun("CREATE TABLE parent(id INTEGER PRIMARY KEY)");
  // A deferred reference is checked at COMMIT, so inserting 5 without a matching parent passes as
  // a statement and fails only when the transaction ends.
  store->CommonRun("CREATE TABLE child(pid INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
  EXPECT_THROW(store->BatchRun({{kTagInsert, {"x", 1}}, {"insert into child values(?)", {5}}}), StoreError);
  EXPECT_EQ(CountOf(*store, "select count(1) as total from t_tag"), 0);
  // The log names COMMIT as the failing statement, with an empty parameter list.
  EXPECT_EQ(ErrorLinesWith("batch error :COMMIT[] FOREIGN KEY constraint failed").size(), 1u);
  // SQLite leaves the transaction open when a COMMIT fails on a deferred key. Without a rollback
  // this batch could not begin its own transaction.
  store->BatchRun({{kTagInsert, {"y", 1}}});
  EXPECT_EQ(CountOf(*store, "select count(1) as total from t_tag"), 1);
}

// Target for CommonSelect with one member of each supported kind, plus two that are meant to stay
// at their defaults. The initialisers matter: a column that the query lacks leaves them in place.
struct Row {
  std::string Id;
  std::int64_t Size = 0;
  int ContentStatus = 0;
  std::string MD5;
  bool Duplicate = false;
  double Ratio = 0;
  std::string FullPath;           // no such column: stays empty
  std::int64_t Count = 0;         // explicit column name
  std::vector<std::string> Tags;  // lists never take a column
  // Ties each member to its names. The optional last argument of Make replaces the name used for
  // the column, which is why Count is filled from "total".
  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Id", "id", &Row::Id),
                      Make("Size", "size", &Row::Size),
                      Make("ContentStatus", "content_status", &Row::ContentStatus),
                      Make("MD5", "md5", &Row::MD5),
                      Make("Duplicate", "duplicate", &Row::Duplicate),
                      Make("Ratio", "ratio", &Row::Ratio),
                      Make("FullPath", "FullPath", &Row::FullPath),
                      Make("Count", "count", &Row::Count, "total"),
                      Make("Tags", "tags", &Row::Tags)};
  }
};

TEST_F(SqliteStoreTest, CommonSelectMatchesColumnsToFieldsByName) {
  auto store = OpenStore("otherdoc.sqlite");
  // The second row sets only id and size, so its other columns show what the schema supplies by
  // default.
  store->BatchRun({{"insert into t_file(id, file_name, size, content_status, md5, duplicate, tags) "
                    "values(?, ?, ?, ?, ?, ?, ?)",
                    {"/d/a.txt", "a.txt", 10, 1, "abc", 1, "\nx\n"}},
                   {"insert into t_file(id, size) values(?, ?)", {"/d/b.txt", 20}}});

  std::vector<Row> rows = {Row{}};  // replaced, not appended to
  // file_name and extra match no field and are skipped, while ratio and total arrive as text and
  // must be converted to a double and an integer. The ordering makes /d/a.txt rows[0].
  store->CommonSelect("select id, size, content_status, md5, duplicate, file_name, tags, 7 as extra, "
                      "'2.5' as ratio, '12' as total from t_file order by id",
                      {}, rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Id, "/d/a.txt");
  EXPECT_EQ(rows[0].Size, 10);
  EXPECT_EQ(rows[0].ContentStatus, 1);
  EXPECT_EQ(rows[0].MD5, "abc");
  EXPECT_TRUE(rows[0].Duplicate);
  EXPECT_EQ(rows[0].Ratio, 2.5);  // text converted as SQLite converts it
  EXPECT_EQ(rows[0].Count, 12);
  EXPECT_EQ(rows[0].FullPath, "");
  EXPECT_TRUE(rows[0].Tags.empty());
  EXPECT_EQ(rows[1].MD5, "");  // the schema's default
  EXPECT_FALSE(rows[1].Duplicate);

  // The aliases are swapped on purpose: matching goes by the result's column name, not by the
  // table's. The integer 20 therefore lands in the string Id, and the path in the integer Size.
  store->CommonSelect("select size as id, id as size from t_file where id = ?", {"/d/b.txt"}, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Id, "20");
  EXPECT_EQ(rows[0].Size, 0);  // a path is no number
  // rows[0] held 1 here after the previous select, and this query has no such column, so 0 shows
  // that rows are built afresh and not overwritten in place.
  EXPECT_EQ(rows[0].ContentStatus, 0);

  // No match is not an error: the row left from the previous select is cleared and nothing is
  // thrown.
  store->CommonSelect("select id from t_file where id = ?", {"/none"}, rows);
  EXPECT_TRUE(rows.empty());
  // Unmatched columns and failed number conversions are silent as well.
  EXPECT_TRUE(ErrorLogLines().empty());
}

TEST_F(SqliteStoreTest, ParameterCountMustMatch) {
  auto store = OpenStore("files.sqlite");
  // SQLite would treat the unbound second placeholder as NULL and run the insert, so the store has
  // to compare the counts itself.
  EXPECT_THROW(store->CommonRun(kTagInsert, {"only one"}), StoreError);
  // SQLite's prepare compiles just the first statement of a string and hands back the rest, so a
  // second statement has to be refused explicitly or it would be dropped unnoticed.
  EXPECT_THROW(store->CommonRun("select 1; select 2"), StoreError);
  EXPECT_EQ(CountOf(*store, "select count(1) as total from t_tag"), 0);
}

struct LoggedCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  int op;  // 0 run, 1 select, 2 batch
  std::string sql;
  std::vector<Param> params;
  std::string expected;  // part of the error entry
  std::string hidden;    // must not appear in the log
};

class FailureLogTest : public SqliteStoreTest, public ::testing::WithParamInterface<LoggedCase> {};

// Each way of failing must throw and leave exactly one line in the error log, whichever call was
// used.
TEST_P(FailureLogTest, LogsStatementParametersAndError) {
  auto store = OpenStore("files.sqlite");
  const auto& c = GetParam();
  std::vector<CountRow> rows;
  switch (c.op) {
    case 0: EXPECT_THROW(store->CommonRun(c.sql, c.params), StoreError); break;
    case 1: EXPECT_THROW(store->CommonSelect(c.sql, c.params, rows), StoreError); break;
    default: EXPECT_THROW(store->BatchRun({{c.sql, c.params}}), StoreError); break;
  }
  auto lines = ErrorLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr(c.expected));
  // The empty string is a substring of every line, so a case with nothing to hide has to skip this
  // check or it would fail.
  if (!c.hidden.empty()) {
    EXPECT_THAT(lines[0], Not(HasSubstr(c.hidden)));
  }
}

// The three t_config cases expect one *** per parameter, so the number of values stays visible but
// their content does not; the capitals case shows that the table name is matched without regard to
// case. For other tables the values are joined by single spaces, so {5, "/a b"} is logged as [5 /a
// b].
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureLogTest,
    ::testing::Values(
        LoggedCase{"run_on_config_is_redacted", 0, "insert into t_config(config_name, nope) values(?, ?)",
                   {"P2pVerifyCode", "s3cret"},
                   "run error :insert into t_config(config_name, nope) values(?, ?)[*** ***] "
                   "table t_config has no column named nope",
                   "s3cret"},
        LoggedCase{"select_on_config_in_capitals_is_redacted", 1, "SELECT nope FROM T_CONFIG WHERE config_name = ?",
                   {"FeishuInfo"}, "select error :SELECT nope FROM T_CONFIG WHERE config_name = ?[***] no such column: nope",
                   "FeishuInfo"},
        LoggedCase{"batch_on_config_is_redacted", 2, "update t_config set nope = ? where config_name = ?",
                   {"tok", "key"}, "batch error :update t_config set nope = ? where config_name = ?[*** ***] ", "tok"},
        LoggedCase{"other_tables_show_parameters", 0, "update t_file set nope = ? where id = ?", {5, "/a b"},
                   "run error :update t_file set nope = ? where id = ?[5 /a b] no such column: nope", ""}),
    [](const ::testing::TestParamInfo<LoggedCase>& info) { return info.param.name; });

TEST_F(SqliteStoreTest, ReportsFailingStatementsOnStandardOutputWithoutValues) {
  // Declared before the store, which writes to it through a pointer, so that it is destroyed after
  // it.
  std::ostringstream report;
  auto store = OpenStore("files.sqlite", SqliteStore::Options{&RealClock(), &report});
  store->CommonRun(kTagInsert, {"fine", 1});
  EXPECT_EQ(report.str(), "");  // fast, successful statements are not reported
  EXPECT_THROW(store->CommonRun("insert into t_config(nope) values(?)", {"s3cret"}), StoreError);
  // MatchesRegex has to match the whole text, so this also proves that nothing else was written.
  // The statement is reported with its ? in place, without the bound value; only the timestamp and
  // the duration are left open.
  EXPECT_THAT(report.str(), ::testing::MatchesRegex("\n[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                                    "error: table t_config has no column named nope\n"
                                                    "\\[[0-9.]+ms\\] insert into t_config\\(nope\\) values\\(\\?\\)\n"));
}

TEST_F(SqliteStoreTest, TriggersKeepTheFullTextIndexInStep) {
  auto store = OpenStore("files.sqlite");
  // Writing an id that already exists takes the update branch, so the one statement can reach both
  // the insert and the update triggers.
  const std::string upsert =
      "insert into t_content(id, content) values(?, ?) on conflict(id) do update set content = excluded.content";
  // The index knows rows by rowid, which corresponds to t_content.rid; the join turns a hit back
  // into an id.
  const std::string match =
      "select t_content.id as id from t_content_idx join t_content on t_content.rid = t_content_idx.rowid "
      "where t_content_idx match ? order by t_content.id";
  // A command to the full-text index, spelled as an insert into the column named after the table.
  // A problem found by it makes the statement fail, so CommonRun throws and the test ends without
  // an assertion here.
  auto check_index = [&] { store->CommonRun("insert into t_content_idx(t_content_idx) values('integrity-check')"); };

  store->BatchRun({{upsert, {"/d/a.txt", "alpha beta"}}, {upsert, {"/d/b.txt", "beta"}}});
  check_index();
  EXPECT_EQ(Ids(*store, match, {"alpha"}), std::vector<std::string>{"/d/a.txt"});
  EXPECT_EQ(Ids(*store, match, {"beta"}), (std::vector<std::string>{"/d/a.txt", "/d/b.txt"}));

  // Replaces the text of an existing id. The index must drop the old words as well as add the new
  // one, hence the search for "alpha" that expects nothing.
  store->BatchRun({{upsert, {"/d/a.txt", "gamma"}}});
  check_index();
  EXPECT_TRUE(Ids(*store, match, {"alpha"}).empty());
  EXPECT_EQ(Ids(*store, match, {"gamma"}), std::vector<std::string>{"/d/a.txt"});

  // Changes the id but not the text, so "gamma" must still be found and lead to the new id.
  store->BatchRun({{"update t_content set id = ? where id = ?", {"/e/a.txt", "/d/a.txt"}}});
  check_index();
  EXPECT_EQ(Ids(*store, match, {"gamma"}), std::vector<std::string>{"/e/a.txt"});

  // CountRow reads a column called total, so the rid is selected under that name.
  std::vector<CountRow> rid;
  store->CommonSelect("select rid as total from t_content where id = ?", {"/e/a.txt"}, rid);
  ASSERT_EQ(rid.size(), 1u);
  // Deletes one row by rid, with the number written into the text and no parameters, and the other
  // by id. The index has to follow both.
  store->BatchRun({{" DELETE FROM t_content where rid =" + std::to_string(rid[0].Total), {}},
                   {"delete from t_content where id = ?", {"/d/b.txt"}}});
  check_index();
  EXPECT_TRUE(Ids(*store, match, {"gamma"}).empty());
  EXPECT_TRUE(Ids(*store, match, {"beta"}).empty());
}

TEST_F(SqliteStoreTest, SchemaServesTheUpsertsAndPagingOfTheIndexers) {
  auto store = OpenStore("files.sqlite");
  const std::string file_upsert =
      "insert into t_file(id, file_name, modify_time, size, ext, md5, content_status) values(?, ?, ?, ?, ?, ?, ?) "
      "on conflict(id) do update set file_name = excluded.file_name, modify_time = excluded.modify_time, "
      "size = excluded.size, ext = excluded.ext, md5 = excluded.md5, content_status = excluded.content_status";
  // In the update branch the bare refer_num is the stored value and excluded is the row that was
  // turned away, so writing "x" twice gives 1 and then 1 + 1 = 2.
  const std::string tag_upsert =
      "insert into t_tag(tag_value, refer_num, refer_last_date) values(?, 1, ?) "
      "on conflict(tag_value) do update set refer_num = refer_num + 1, refer_last_date = excluded.refer_last_date";
  // /d/a is written twice, first with size 5 and then with 6 and status 4, so the batch leaves two
  // files and the later values.
  store->BatchRun({{file_upsert, {"/d/a", "a", 1, 5, "txt", "", 0}},
                   {file_upsert, {"/d/b", "b", 1, 5, "txt", "", 0}},
                   {file_upsert, {"/d/a", "a", 2, 6, "txt", "", 4}},
                   {tag_upsert, {"x", 100}},
                   {tag_upsert, {"x", 200}},
                   {"insert into t_config(config_name, config_value) values(?, ?) on conflict(config_name) do nothing",
                    {"AlreadyFullRun", "0"}},
                   {"insert into t_folder(full_path, has_content, index_time) values(?, 0, 0)", {"/d/"}}});
  EXPECT_EQ(CountOf(*store, "select count(1) as total from t_file"), 2);
  // The upsert does not mention tags, so the condition tags = '' also checks the schema's default.
  EXPECT_EQ(CountOf(*store, "select size as total from t_file where id = ? and content_status = 4 and tags = ''",
                    {"/d/a"}),
            6);
  EXPECT_EQ(CountOf(*store, "select refer_num as total from t_tag where tag_value = ?", {"x"}), 2);
  EXPECT_EQ(CountOf(*store, "select count(1) as total from t_folder where full_path = ?", {"/d/"}), 1);

  // internal_id only grows, so paging by it never revisits a row
  auto id_of = [&](const char* id) {
    return CountOf(*store, "select internal_id as total from t_file where id = ?", {id});
  };
  const auto b = id_of("/d/b");
  // /d/b was inserted after /d/a, but /d/a was then written again. The order holds only if an
  // upsert keeps the row's number; deleting and reinserting would give /d/a a higher one.
  EXPECT_GT(b, id_of("/d/a"));
  // Deletes the row with the highest number before inserting. An ordinary SQLite integer key takes
  // the largest present value plus one and would hand the freed number out again, so the strict
  // comparison below needs a key that remembers it.
  store->BatchRun({{"delete from t_file where id = ?", {"/d/b"}}, {file_upsert, {"/d/c", "c", 1, 1, "txt", "", 0}}});
  EXPECT_GT(id_of("/d/c"), b);
}

// One thread writes batches of 100 rows while this one counts. A count such as 250 can only come
// from inside a transaction, whereas 0, 100 or 200 are valid states.
TEST_F(SqliteStoreTest, QueriesNeverSeeAHalfDoneBatch) {
  auto store = OpenStore("others.sqlite");
  constexpr int kBatches = 30, kRows = 100;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int b = 0; b < kBatches; ++b) {
      std::vector<CommonSQL> batch;
      for (int r = 0; r < kRows; ++r)
        batch.push_back({"insert into t_file(id, size) values(?, ?)", {fmt::format("/w/{}/{}", b, r), r}});
      store->BatchRun(batch);
    }
    done = true;
  });
  int reads = 0;
  while (!done) {
    auto total = CountOf(*store, "select count(1) as total from t_file");
    if (total % kRows != 0) {
      ADD_FAILURE() << "a query ran inside a batch's transaction: " << total << " rows";
      // Leaves the loop instead of returning, because a std::thread destroyed before it is joined
      // ends the process.
      break;
    }
    ++reads;
  }
  writer.join();
  EXPECT_EQ(CountOf(*store, "select count(1) as total from t_file"), kBatches * kRows);
  // Guards against a vacuous pass in which the writer finished before the first count.
  EXPECT_GT(reads, 0);
}

// A query answered while a batch holds the writer open: it neither waits for the batch nor
// sees its rows; once committed they are all there.
TEST_F(SqliteStoreTest, QueriesRunBesideAnOpenBatchAndSeeOnlyCommittedRows) {
  // Declared before the store because the commit hook holds a pointer to the gate.
  testing::CommitGate gate;
  auto store = OpenStore("others.sqlite", gate.Options());
  // Runs before Arm, so the hook would let it through at once. Arm then holds back one commit
  // only, as the hook clears the flag when it fires.
  store->CommonRun("insert into t_file(id, size) values(?, ?)", {"/before", 1});
  gate.Arm();

  std::thread writer([&] {
    std::vector<CommonSQL> batch;
    for (int r = 0; r < 50; ++r) batch.push_back({"insert into t_file(id, size) values(?, ?)", {fmt::format("/w/{}", r), r}});
    // Changes a row that was already committed, so the reader is tested for old values (1, not 99)
    // as well as for missing new rows.
    batch.push_back({"update t_file set size = 99 where id = ?", {"/before"}});
    store->BatchRun(batch);
  });
  gate.WaitUntilHeld();  // the batch's statements ran; its transaction is open

  // Guard against a deadlock only: a query that waited for the batch would never return.
  auto read = std::async(std::launch::async, [&] {
    return std::pair{Ids(*store, "select id from t_file order by id"),
                     CountOf(*store, "select size as total from t_file where id = ?", {"/before"})};
  });
  // Only recorded here. A fatal assertion at this point would return with the writer unjoined and
  // the gate still shut, so the batch is released and joined first.
  const bool answered = read.wait_for(60s) == std::future_status::ready;
  gate.Release();
  writer.join();
  ASSERT_TRUE(answered) << "a query waited for the open batch";
  const auto [ids, size] = read.get();
  EXPECT_EQ(ids, std::vector<std::string>{"/before"});
  EXPECT_EQ(size, 1);
  // The row from before plus the 50 of the batch.
  EXPECT_EQ(CountOf(*store, "select count(1) as total from t_file"), 51);
  EXPECT_EQ(CountOf(*store, "select size as total from t_file where id = ?", {"/before"}), 99);
}

// Many queries at once on one store, beside a stream of batches: every query sees whole batches.
TEST_F(SqliteStoreTest, ParallelQueriesSeeWholeBatches) {
  auto store = OpenStore("audio.sqlite");
  constexpr int kBatches = 20, kRows = 50, kReaders = 6;
  std::atomic<bool> done{false};
  // Reader threads only count what they see; the assertions run on the main thread after the join.
  std::atomic<int> torn{0}, reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t)
    readers.emplace_back([&] {
      while (!done) {
        // Half a batch would show as a remainder: 130 rows gives 130 % 50 = 30.
        if (CountOf(*store, "select count(1) as total from t_file") % kRows != 0) ++torn;
        ++reads;
      }
    });
  for (int b = 0; b < kBatches; ++b) {
    std::vector<CommonSQL> batch;
    for (int r = 0; r < kRows; ++r)
      batch.push_back({"insert into t_file(id, size) values(?, ?)", {fmt::format("/p/{}/{}", b, r), r}});
    store->BatchRun(batch);
  }
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn, 0);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(CountOf(*store, "select count(1) as total from t_file"), kBatches * kRows);
}

struct RetireCase {
  const char* name;
  // The clock moves by each gap in turn, and both connections are used after each one.
  std::vector<std::chrono::hours> gaps;  // time between successive uses
  bool reopened;
};

class RetirementTest : public SqliteStoreTest, public ::testing::WithParamInterface<RetireCase> {};

TEST_P(RetirementTest, ConnectionIsReopenedWhenOldOrIdle) {
  // Declared before the store, which reads the time through a pointer to it.
  ManualClock clock;
  auto store = OpenStore("files.sqlite", SqliteStore::Options{&clock, &std::cout});
  // Markers that live as long as their connection: a temporary table on the writer, a cache
  // size on the reader (readers refuse writes, temporary tables included). One thread at a
  // time always gets the same reader back.
  store->CommonRun("CREATE TEMP TABLE marker(a)");
  (void)CountOf(*store, "PRAGMA cache_size = -4321");
  int step = 0;
  // Time moves first and the connections are used next, so each gap is idle time that ends with
  // one write and one read. Both connections therefore age and idle alike.
  for (auto gap : GetParam().gaps) {
    clock.Advance(gap);
    // The running number keeps tag_value unique from step to step.
    store->CommonRun("insert into t_tag(tag_value) values(?)", {std::to_string(++step)});
    (void)CountOf(*store, "select count(1) as total from t_file");
  }
  bool same_writer = true;
  try {
    // Fails when the writer was reopened, since SQLite drops a temporary table together with its
    // connection.
    store->CommonRun("insert into temp.marker(a) values(1)");
  } catch (const StoreError&) {
    same_writer = false;
  }
  const bool same_reader = CountOf(*store, "select cache_size as total from pragma_cache_size") == -4321;
  EXPECT_EQ(same_writer, !GetParam().reopened);
  EXPECT_EQ(same_reader, !GetParam().reopened);
}

// The first two cases place the idle limit: 29 days keeps the connections and exactly 30 replaces
// them. Two gaps of 20 stay below it but add up to an age of 40, so age counts by itself, while 10
// + 10 + 9 = 29 passes both tests.
INSTANTIATE_TEST_SUITE_P(Cases, RetirementTest,
                         ::testing::Values(RetireCase{"idle_29_days", {29 * kDay}, false},
                                           RetireCase{"idle_30_days", {30 * kDay}, true},
                                           RetireCase{"busy_but_40_days_old", {20 * kDay, 20 * kDay}, true},
                                           RetireCase{"busy_and_29_days_old", {10 * kDay, 10 * kDay, 9 * kDay}, false}),
                         [](const ::testing::TestParamInfo<RetireCase>& info) { return info.param.name; });

TEST_F(SqliteStoreTest, ReopenThatFailsFailsEveryOperationUntilTheSetUpWorksAgain) {
  namespace fs = std::filesystem;
  // A private copy, because the test renames the dictionary folder and the installed one is
  // shared.
  const std::string bin = testing::CopyBinFolder(dir_);
  ManualClock clock;
  auto opened = SqliteStore::Open(StorePath("files.sqlite"), SetupForProgramFolder(bin), {&clock, &std::cout});
  ASSERT_TRUE(opened) << opened.error().text;
  auto& store = **opened;

  fs::rename(bin + "/dict", bin + "/dict.away");
  // One day past the 30 at which the next use has to reopen the connection; the running connection
  // is not affected by the rename until then.
  clock.Advance(31 * kDay);
  // Tried twice so that the second call shows the first failure left no half-prepared connection
  // behind: it must attempt the set-up again and fail the same way.
  for (int i = 0; i < 2; ++i) {
    try {
      store.CommonRun(kTagInsert, {"t", 1});
      FAIL() << "the reopen should fail";
    } catch (const StoreError& e) {
      EXPECT_THAT(e.what(), HasSubstr("jieba_dict"));
    }
  }
  EXPECT_EQ(ErrorLinesWith("run error :" + kTagInsert).size(), 2u);

  fs::rename(bin + "/dict.away", bin + "/dict");
  // The same store object recovers once the folder is back. A count of 1 also shows that the two
  // failed attempts inserted nothing.
  store.CommonRun(kTagInsert, {"t", 1});
  EXPECT_EQ(CountOf(store, "select count(1) as total from t_tag"), 1);
}

}  // namespace
}  // namespace quorvel::datastore

namespace quorvel::datastore {
namespace {

// A store made before the newest-first index existed gets it, filled with its rows, when
// opened; a creation cut short (its transaction never committed) is made whole at the next
// opening.
TEST_F(SqliteStoreTest, OpeningAddsTheNewestFirstIndexToAnOlderStore) {
  // Both passes use the same file, so the second one starts from the database that the first has
  // already repaired.
  for (bool cut_short : {false, true}) {
    SCOPED_TRACE(cut_short ? "cut short" : "absent");
    const std::string path = StorePath("video.sqlite");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    // SetUp or the previous pass may have left the index and rows, so both are removed to imitate
    // an older store with exactly the 300 rows added below.
    ASSERT_EQ(sqlite3_exec(raw, "DROP INDEX IF EXISTS t_file_newest; DELETE FROM t_file;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (int i = 0; i < 300; ++i) {
      // i % 17 gives many rows the same modify_time (0, 17 and 34 all get 0), so the index is
      // built over ties.
      const std::string sql = fmt::format(
          "insert into t_file(id, file_name, modify_time, size) values('/o/{0}', '{0}', {1}, 1)", i, i % 17);
      ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    if (cut_short)
      ASSERT_EQ(sqlite3_exec(raw, "BEGIN; CREATE INDEX t_file_newest ON t_file(modify_time, internal_id, file_name, id);",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
    sqlite3_close(raw);  // an open transaction is rolled back

    auto store = OpenStore("video.sqlite");
    ASSERT_TRUE(store);
    EXPECT_EQ(CountOf(*store, "select count(1) as total from sqlite_master where type = 'index' and name = ?",
                      {"t_file_newest"}),
              1);
    // INDEXED BY makes SQLite reject the query if it cannot use that index, so 300 shows that the
    // index exists and holds the older rows too.
    EXPECT_EQ(CountOf(*store, "select count(1) as total from t_file indexed by t_file_newest where modify_time >= 0"),
              300);
    // A sound database gives the single row "ok"; the check also compares index entries with the
    // table's rows.
    EXPECT_EQ(Ids(*store, "select integrity_check as id from pragma_integrity_check"), std::vector<std::string>{"ok"});
  }
}

}  // namespace
}  // namespace quorvel::datastore
