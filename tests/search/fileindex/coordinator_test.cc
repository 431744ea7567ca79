/*
 * Runs the index coordinator on its own thread against real category stores and a small file tree,
 * and checks what a run calls, stores and records. A run begins with the start signal or with
 * NeedIndex, goes through the name steps, then wakes the content step and waits for its answer.
 * RecordingSteps stands in for those steps: it notes the calls in order and answers the wake from
 * a thread of its own. Tests wait for a first-run observer or for the run type to return to idle
 * before they read rows and config. The steps are set before the coordinator's thread starts, and
 * that thread is stopped before the steps and the index are destroyed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/fileindex/common_index.h"
#include "search/fileindex/index_fixture.h"
#include "search/fileindex/index_phase.h"
#include "search/fileindex/index_queues.h"
#include "search/fileindex/run_steps.h"
#include "service/config/keys.h"
#include "util/common/spawn.h"
#include "support/eventually.h"

namespace quorvel::fileindex {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using quorvel::testing::Eventually;
using testing::IndexTest;

// An upper bound, not a delay: the waits return as soon as their event arrives, so only a failing
// test spends the full time.
constexpr auto kPatience = std::chrono::seconds(60);

// Stands in for the indexers of the other steps: records every call with the phase it came in,
// and answers the content step's wake like the content indexer, optionally held at a gate.
class RecordingSteps final : public ConfigSyncStep, public IndexCleanStep, public ContentIndexStep {
 public:
  // phase: the coordinator's phase, recorded with each call.
  RecordingSteps(IndexQueues& queues, std::function<std::string()> phase)
      : phase_(std::move(phase)),
        listener_(Spawn("test-content", [this, &queues](std::stop_token stop) {
          while (RecvUnlessStopped(queues.content_wake, stop)) {
            // asked_ is set on the coordinator's thread and cleared here, so the recorded text
            // shows whether CheckIndexDone came before this particular wake.
            Record(asked_ ? "wake after CheckIndexDone" : "wake without CheckIndexDone");
            asked_ = false;
            std::unique_lock lock(mu_);
            woken_ = true;
            changed_.notify_all();
            // open_ starts as true, so the wait passes at once unless a test called Close. Waiting
            // with the stop token lets the destructor end the thread even while the gate is shut.
            changed_.wait(lock, stop, [&] { return open_; });
            lock.unlock();
            queues.content_done.Send(1);
          }
        })) {}

  void SetUp(const config::SetupConfig&) override { Record("SetUp:" + phase_()); }
  void SyncConfig(std::string_view cati) override { Record("SyncConfig:" + std::string(cati)); }
  void CheckIndex(std::string_view cati) override { Record("CheckIndex:" + std::string(cati)); }
  void CheckIndexDone() override {
    Record("CheckIndexDone:" + phase_());
    asked_ = true;
  }

  // Holds the next content pass until Open.
  void Close() {
    // Has to be called before the wake to be held arrives. Clearing woken_ keeps WaitWoken from
    // returning for an earlier pass.
    std::lock_guard lock(mu_);
    open_ = false;
    woken_ = false;
  }
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    changed_.notify_all();
  }
  // Returns true once the listener has taken a wake, which means the coordinator is inside its
  // content step. Returns false when the patience runs out.
  bool WaitWoken() {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, kPatience, [&] { return woken_; });
  }

  // Returns a copy made under the lock, because the coordinator and the listener may still be
  // appending.
  std::vector<std::string> Calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // The colon in a prefix matters: "CheckIndex:" matches "CheckIndex:audio" but not
  // "CheckIndexDone:IndexDocContent", while "CheckIndex" alone would match both.
  std::vector<std::string> CallsStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (auto& c : Calls())
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }

 private:
  void Record(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }

  // Runs on the thread that makes the call, before Record takes the lock, so it gives the phase at
  // the moment of that call.
  std::function<std::string()> phase_;
  std::mutex mu_;
  std::condition_variable_any changed_;
  std::vector<std::string> calls_;
  std::atomic<bool> asked_{false};
  bool open_ = true;
  bool woken_ = false;
  // Being last also means it is constructed last, so its thread finds the mutex, the condition
  // variable and the flags ready.
  std::jthread listener_;  // last: stopped before the rest goes
};

// The expected calls for one step, one per category in the order of kAllFileCatis. Comparing with
// it checks the order as well as the set.
std::vector<std::string> EveryCategory(const std::string& label) {
  std::vector<std::string> out;
  for (std::string_view cati : datastore::kAllFileCatis) out.push_back(label + std::string(cati));
  return out;
}

class CoordinatorTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    SaveSetup({"docx"}, {"docx"});
    Write("one/a.docx", "a");
    Write("two/b.docx", "b");
    index_ = std::make_unique<CommonIndex>(CoordinatorDeps());
  }
  // The coordinator's thread uses both objects, so assigning an empty jthread, which stops and
  // joins it, comes first. The steps go before the index because their phase callback reads it.
  void TearDown() override {
    task_ = {};  // stops the coordinator
    steps_.reset();
    index_.reset();
    IndexTest::TearDown();
  }

  void StartCoordinator(bool with_steps = true) {
    if (with_steps) {
      steps_ = std::make_unique<RecordingSteps>(queues_, [this] { return index_->Phase(); });
      // The one recorder fills all three roles, so calls of different steps land in a single list.
      index_->SetSteps({steps_.get(), steps_.get(), steps_.get()});
    }
    task_ = Spawn("test-coordinator", [this](std::stop_token stop) { index_->Start(stop); });
  }

  // Asks for a run and waits for its end.
  void RunAndWait(std::int32_t type, std::vector<std::string> folders = {}, std::vector<std::string> types = {}) {
    // Waiting for idle means something only if the type has left idle by the time NeedIndex
    // returns; otherwise the wait could end before the run began.
    auto asked = index_->NeedIndex(type, std::move(folders), std::move(types));
    ASSERT_TRUE(asked) << asked.error().text;
    ASSERT_TRUE(Eventually([&] { return index_->IndexType() == IndexTypeIdle; }));
  }

  static bool Receives(BoundedQueue<int>& queue) { return queue.RecvFor(kPatience).has_value(); }

  // The fallback is a text no test stores, so an absent key cannot pass for a real value.
  std::string Config(std::string_view key) { return config_->GetConfig(key, "<missing>"); }

  std::unique_ptr<CommonIndex> index_;
  std::unique_ptr<RecordingSteps> steps_;
  std::jthread task_;
  BoundedQueue<int> observer_;
};

TEST_F(CoordinatorTest, TheFirstFullRunGoesThroughEveryStepAndRecordsItsCompletion) {
  queues_.first_run.AddPreparedObserver(observer_);
  StartCoordinator();
  EXPECT_EQ(index_->Phase(), "Init");
  start_.EnableSysIndexStart();

  ASSERT_TRUE(Receives(observer_));

  EXPECT_THAT(steps_->CallsStartingWith("SetUp"), ElementsAre("SetUp:IndexDocName"));
  EXPECT_EQ(steps_->CallsStartingWith("SyncConfig"), EveryCategory("SyncConfig:"));
  EXPECT_EQ(steps_->CallsStartingWith("CheckIndex:"), EveryCategory("CheckIndex:"));
  EXPECT_THAT(steps_->CallsStartingWith("CheckIndexDone"), ElementsAre("CheckIndexDone:IndexDocContent"));
  EXPECT_THAT(steps_->CallsStartingWith("wake"), ElementsAre("wake after CheckIndexDone"));
  EXPECT_THAT(RelIds("commondoc"), ElementsAre("one/a.docx", "two/b.docx"));
  // A -wal file of zero bytes means nothing is left waiting in the write-ahead log of that store.
  // file_size throws if the file does not exist, so a store without one fails the test too.
  for (std::string_view cati : datastore::kAllFileCatis) {
    EXPECT_EQ(std::filesystem::file_size(StorePath(datastore::StoreFileName(cati)) + "-wal"), 0u) << cati;
  }
  EXPECT_EQ(index_->Phase(), "IndexDocDone");
  EXPECT_EQ(index_->IndexType(), IndexTypeIdle);
  EXPECT_EQ(Config(config::kAlreadyFullRun), "1");
  EXPECT_EQ(Config(config::kConfigSync), "1");
  // The clock is the fixture's own and is not advanced here, so the finish time can be compared
  // exactly.
  EXPECT_EQ(Config(config::kLastFinishTime), std::to_string(clock_.Seconds()));
  EXPECT_EQ(index_->GetLastFinishTime(), clock_.Seconds());
}

TEST_F(CoordinatorTest, AStartSignalAndARequestBeforeTheCoordinatorAreNotLostAndObserversMayComeLate) {
  start_.EnableSysIndexStart();
  // The request names only folder "one", yet the rows checked below include two/b.docx, which
  // shows that the full run was made instead of the custom one.
  ASSERT_TRUE(index_->NeedIndex(IndexTypeManual, {tree_ + "/one"}, {}));  // the first full run takes its place
  queues_.first_run.AddPreparedObserver(observer_);
  StartCoordinator();
  ASSERT_TRUE(Receives(observer_));
  EXPECT_THAT(RelIds("commondoc"), ElementsAre("one/a.docx", "two/b.docx"));

  BoundedQueue<int> late;
  queues_.first_run.AddPreparedObserver(late);
  EXPECT_TRUE(late.TryRecv().has_value()) << "an observer added after the report gets it at once";
  // The early request must also have left the queue, or it would start a second run after the
  // first.
  EXPECT_TRUE(Eventually([&] { return queues_.request.Size() == 0 && index_->IndexType() == 0; }));
}

TEST_F(CoordinatorTest, WithAFullRunOnRecordTheStartSignalOnlyTellsTheObservers) {
  config_->SetConfig(config::kAlreadyFullRun, "1");
  queues_.first_run.AddPreparedObserver(observer_);
  StartCoordinator();
  start_.EnableSysIndexStart();

  ASSERT_TRUE(Receives(observer_));
  EXPECT_EQ(index_->Phase(), "IndexDocDone");
  // The observer's message alone would not show that no run took place; the empty call list and
  // the empty store do.
  EXPECT_THAT(steps_->Calls(), IsEmpty());
  EXPECT_THAT(Rows("commondoc"), IsEmpty());

  RunAndWait(IndexTypeManual);
  EXPECT_THAT(RelIds("commondoc"), ElementsAre("one/a.docx", "two/b.docx"));
}

TEST_F(CoordinatorTest, ARequestDuringARunIsRefusedAndASetupChangedMeanwhileKeepsTheFullRunDue) {
  queues_.first_run.AddPreparedObserver(observer_);
  StartCoordinator();
  // The gate is shut before the start signal, so the first run cannot slip through its content
  // step before the test looks at it.
  steps_->Close();
  start_.EnableSysIndexStart();
  ASSERT_TRUE(steps_->WaitWoken());  // the first run waits in its content step

  auto refused = index_->NeedIndex(IndexTypeScheduled, {}, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "正在运行其他索引");
  EXPECT_EQ(index_->IndexType(), IndexTypeInitialFull);
  EXPECT_EQ(index_->Phase(), "IndexDocContent");
  // The setup is saved while the run is held, so the files already indexed were chosen under the
  // old one.
  config::SetupConfig changed = setup_->GetSetup();
  changed.ExcludeFolders = {tree_ + "/two"};
  setup_->SetSetup(changed);

  steps_->Open();
  ASSERT_TRUE(Receives(observer_));
  // The run completes and its observer is told, but completing under an outdated setup must not
  // mark the full run as done.
  EXPECT_EQ(Config(config::kAlreadyFullRun), "0") << "the saved setup needs another full run";
  EXPECT_NE(Config(config::kLastFinishTime), "1") << "the run itself ended";

  // With no folders or types given this is a full run, now under the saved setup, so the flag goes
  // to "1".
  RunAndWait(IndexTypeScheduled);
  EXPECT_EQ(Config(config::kAlreadyFullRun), "1");
}

// folders are relative to the test tree. config_sync is the value stored before the run: "0"
// leaves the reconciling due, "1" marks it as done.
struct StepsCase {
  const char* name;
  std::vector<std::string> folders;
  std::vector<std::string> types;
  bool keep_nonexist_file;
  const char* config_sync;
  bool reconciles;
  bool cleans;
};

class RunStepsTest : public CoordinatorTest, public ::testing::WithParamInterface<StepsCase> {};

TEST_P(RunStepsTest, OnlyFullRunsReconcileAndRemoveVanishedFiles) {
  const StepsCase& c = GetParam();
  config::SetupConfig setup = setup_->GetSetup();
  setup.KeepNonExistFile = c.keep_nonexist_file;
  setup_->SetSetup(setup);
  // With a full run on record the start signal starts none, so the calls counted below come from
  // RunAndWait alone. The flags are written after the setup because a changed setup can leave the
  // full run due again.
  config_->SetConfig(config::kAlreadyFullRun, "1");
  config_->SetConfig(config::kConfigSync, c.config_sync);
  queues_.first_run.AddPreparedObserver(observer_);
  StartCoordinator();
  start_.EnableSysIndexStart();
  ASSERT_TRUE(Receives(observer_));

  std::vector<std::string> folders;
  for (const auto& f : c.folders) folders.push_back(tree_ + "/" + f);
  RunAndWait(IndexTypeManual, folders, c.types);

  // The 9 is the number of file categories, one call for each, so it has to follow kAllFileCatis
  // when that list changes.
  EXPECT_EQ(steps_->CallsStartingWith("SyncConfig").size(), c.reconciles ? 9u : 0u);
  EXPECT_EQ(steps_->CallsStartingWith("CheckIndex:").size(), c.cleans ? 9u : 0u);
  EXPECT_EQ(steps_->CallsStartingWith("CheckIndexDone").size(), 1u) << "every run extracts content";
  EXPECT_EQ(Config(config::kAlreadyFullRun), "1");
}

// Reconciling and cleaning are decided separately. A full run with "1" stored makes 0 SyncConfig
// and 9 CheckIndex calls; one that keeps missing files makes 9 and 0. Naming a folder or a type is
// enough to make both 0.
INSTANTIATE_TEST_SUITE_P(
    Runs, RunStepsTest,
    ::testing::Values(StepsCase{"Full", {}, {}, false, "0", true, true},
                      StepsCase{"FullKeepingMissingFiles", {}, {}, true, "0", true, false},
                      StepsCase{"FullAlreadyReconciled", {}, {}, false, "1", false, true},
                      StepsCase{"CustomFolders", {"one"}, {}, false, "0", false, false},
                      StepsCase{"CustomTypes", {}, {"docx"}, false, "0", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoordinatorTest, WithoutAContentIndexerTheContentStepIsSkipped) {
  queues_.first_run.AddPreparedObserver(observer_);
  StartCoordinator(/*with_steps=*/false);
  start_.EnableSysIndexStart();
  // Nobody would answer on content_done here, so a run that waited for it would never reach the
  // observer.
  ASSERT_TRUE(Receives(observer_));
  EXPECT_EQ(Config(config::kAlreadyFullRun), "1");
  EXPECT_EQ(queues_.content_wake.Size(), 0u) << "no wake piles up for a listener that is not there";
}

TEST_F(CoordinatorTest, AStoreFailureEndsTheRunButNotTheCoordinator) {
  Write("music/song.mp3", "mp3");
  SaveSetup({"docx", "mp3"}, {"docx"});
  // Marks the full run as done, so the start signal only tells the observer and the table below is
  // dropped while no run is under way.
  config_->SetConfig(config::kAlreadyFullRun, "1");
  queues_.first_run.AddPreparedObserver(observer_);
  StartCoordinator();
  start_.EnableSysIndexStart();
  ASSERT_TRUE(Receives(observer_));
  Exec("audio", "drop table t_file");

  RunAndWait(IndexTypeScheduled);
  EXPECT_EQ(index_->Phase(), "IndexDocDone");
  // The key has not been written, so the fallback "1" comes back; a recorded completion would give
  // the clock's time instead.
  EXPECT_EQ(config_->GetConfig(config::kLastFinishTime, "1"), "1") << "a failed run records no completion";
  bool logged = false;
  for (const auto& line : ErrorLogLines()) logged |= line.find("run ended by a failure :") != std::string::npos;
  EXPECT_TRUE(logged);

  Exec("audio",
       "create table t_file (id TEXT UNIQUE NOT NULL, internal_id INTEGER PRIMARY KEY AUTOINCREMENT, "
       "file_name TEXT, modify_time INTEGER, size INTEGER, ext TEXT, md5 TEXT DEFAULT '', "
       "content_status INTEGER DEFAULT 0, duplicate INTEGER DEFAULT 0, tags TEXT DEFAULT '')");
  // Moves the clock on, so the time recorded next belongs to this run and not to the failed one.
  clock_.Advance(10);
  RunAndWait(IndexTypeScheduled);
  EXPECT_EQ(Config(config::kLastFinishTime), std::to_string(clock_.Seconds()));
  EXPECT_THAT(RelIds("audio"), ElementsAre("music/song.mp3"));
}

}  // namespace
}  // namespace quorvel::fileindex

namespace quorvel::fileindex {
namespace {

TEST_F(IndexTest, LastFinishTimeIsReadOnceAndTextThatIsNoNumberIsReadAgain) {
  EXPECT_EQ(CommonIndex(CoordinatorDeps()).GetLastFinishTime(), 1) << "the default";
  CommonIndex index(CoordinatorDeps());  // a new start: nothing cached
  // None of these is a usable number: empty, trailing letter, sign without digits, and twenty
  // digits, which exceeds the 64-bit maximum of 9223372036854775807. Each gives 0, and that 0 is
  // not kept, or the valid text set afterwards would go unread.
  for (const char* text : {"", "12x", "-", "99999999999999999999"}) {
    config_->SetConfig(config::kLastFinishTime, text);
    EXPECT_EQ(index.GetLastFinishTime(), 0) << text;
  }
  config_->SetConfig(config::kLastFinishTime, "1700000123");
  EXPECT_EQ(index.GetLastFinishTime(), 1700000123);
  config_->SetConfig(config::kLastFinishTime, "5");
  EXPECT_EQ(index.GetLastFinishTime(), 1700000123) << "cached once loaded";
}

}  // namespace
}  // namespace quorvel::fileindex
