// The indexing start-up over a coordinator and content indexer of the test's own.
#include "search/fileindex/common/start.h"

#include <gtest/gtest.h>

#include <chrono>

#include "extract/remote/client/extract_result.h"
#include "search/fileindex/common_index.h"
#include "search/fileindex/index_file_content.h"
#include "search/fileindex/gate_clock.h"
#include "search/fileindex/index_fixture.h"
#include "service/config/keys.h"

namespace quorvel::fileindex::common {
namespace {

using testing::IndexTest;

TEST_F(IndexTest, StartRunsTheCoordinatorOnTheStartSignal) {
  SaveSetup({"docx"}, {});  // names only: no text to extract
  Write("a.docx", "a");
  BoundedQueue<int> observer;
  queues_.first_run.AddPreparedObserver(observer);

  CommonIndex index(CoordinatorDeps());
  IndexFileContent content(IndexFileContent::Deps{
      .indexer = Indexer(),
      .extract = [](const std::string&) { return extract::remote::client::ExtractResult{}; },
      .retry_failed = [] { return false; },
      .queues = queues_});
  ConfigSync sync(Indexer());
  IndexClean clean(Indexer());
  // The schedule and the timer wait on a clock that stands still until the end.
  testing::GateClock waits(testing::TestClock::kStart);
  cron::WeeklySchedule schedule({*setup_, index, queues_.first_run, waits});
  timer::IntervalTimer timer({*setup_, index, queues_.first_run, waits});
  std::vector<std::jthread> tasks = Start({index, content, sync, clean, schedule, timer});
  testing::OpenOnExit open_on_exit{waits};
  ASSERT_EQ(tasks.size(), 4u);
  start_.EnableSysIndexStart();

  ASSERT_TRUE(observer.RecvFor(std::chrono::seconds(60)).has_value());
  EXPECT_EQ(config_->GetConfig(config::kAlreadyFullRun, ""), "1");
  EXPECT_EQ(RelIds("commondoc"), std::vector<std::string>{"a.docx"});
  EXPECT_EQ(index.IndexType(), IndexTypeIdle);
  waits.Open();
  tasks.clear();  // asks the tasks to stop and waits for them, before what they use goes
}

}  // namespace
}  // namespace quorvel::fileindex::common
