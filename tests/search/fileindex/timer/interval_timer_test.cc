// The interval timer over a coordinator whose task does not run: an accepted request shows as
// the coordinator's run type and a value on its request queue.
#include "search/fileindex/timer/interval_timer.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "search/fileindex/gate_clock.h"
#include "search/fileindex/index_fixture.h"
#include "search/fileindex/run_types.h"
#include "service/config/keys.h"
#include "support/eventually.h"
#include "util/common/spawn.h"

namespace quorvel::fileindex::timer {
namespace {

using testing::GateClock;
using testing::IndexTest;
using testing::TestClock;

// The fixture's clock stands at this second until a test moves it, so finish times can be written
// as offsets from it.
constexpr std::int64_t kNow = TestClock::kStart;

class IntervalTimerTest : public IndexTest {
 protected:
  // Starts from the saved setup, so only the two timer settings change.
  void SaveTimerSetup(const std::string& index_type, std::int64_t auto_index) {
    config::SetupConfig setup = setup_->GetSetup();
    setup.IndexType = index_type;
    setup.AutoIndex = auto_index;
    setup_->SetSetup(setup);
  }
  void SetLastFinish(std::int64_t t) { config_->SetConfig(config::kLastFinishTime, std::to_string(t)); }
};

TEST_F(IntervalTimerTest, AsksForARunOnlyWhenMoreThanTheIntervalHasPassed) {
  // The smallest number of hours whose count in seconds no longer fits in 64 bits.
  constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max() / 3600 + 1;
  // The comparison is strict: with 1 hour, 3600 s since the last finish is not enough and 3601 s
  // is. For the far past, now minus the stored time exceeds the 64-bit range, and that must still
  // count as overdue rather than wrap to a negative age.
  const struct {
    const char* label;
    std::string index_type;
    std::int64_t auto_index;
    std::string last_finish;
    bool asked;
  } cases[] = {
      {"exactly the interval", "auto", 1, std::to_string(kNow - 3600), false},
      {"a second more", "auto", 1, std::to_string(kNow - 3601), true},
      {"not auto", "customize", 1, std::to_string(kNow - 99999), false},
      {"interval 0", "auto", 0, std::to_string(kNow - 99999), false},
      {"negative interval", "auto", -5, std::to_string(kNow - 99999), false},
      {"interval too long to count in seconds", "auto", kHuge, "1", false},
      {"stored time far in the past", "auto", 1, "-9223372036854775807", true},
      {"stored time no number", "auto", 1, "soon", true},  // reads as 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new coordinator for each case, so its run type starts idle and an earlier accepted request
    // cannot colour the result.
    CommonIndex index(CoordinatorDeps());
    config_->SetConfig(config::kLastFinishTime, c.last_finish);
    SaveTimerSetup(c.index_type, c.auto_index);
    IntervalTimer timer({*setup_, index, queues_.first_run, clock_});
    timer.CheckSetup();
    EXPECT_EQ(timer.Check(), c.asked);
    EXPECT_EQ(index.IndexType(), c.asked ? IndexTypeScheduled : IndexTypeIdle);
    // The queues belong to the fixture and outlive this coordinator, so an accepted request is
    // taken off before the next case.
    while (queues_.request.TryRecv()) {
    }
  }
}

TEST_F(IntervalTimerTest, HoursBeyondTheLargestIntervalSaturate) {
  EXPECT_EQ(IntervalSeconds(2), 7200);
  EXPECT_EQ(IntervalSeconds(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max());
  // 2562047788015216 hours make 9223372036854777600 s, just above the limit of
  // 9223372036854775807, so the result stays at the limit.
  EXPECT_EQ(IntervalSeconds(std::numeric_limits<std::int64_t>::max() / 3600 + 1),
            std::numeric_limits<std::int64_t>::max());
}

TEST_F(IntervalTimerTest, TheTaskWaitsForTheFirstRunThenChecksEveryThirtySeconds) {
  GateClock clock(kNow);
  // At kNow 3571 s have passed, which is too few; 30 s later it is 3601, one more than the
  // interval.
  SetLastFinish(kNow - 3600 + 29);  // due after 30 more seconds, not at once
  SaveTimerSetup("auto", 1);
  CommonIndex index(CoordinatorDeps());
  IntervalTimer timer({*setup_, index, queues_.first_run, clock});
  // Declared after the timer and the coordinator, so the thread is stopped and joined before they
  // are destroyed.
  std::jthread task = Spawn("test-timer", [&](std::stop_token stop) { timer.Start(stop); });
  testing::OpenOnExit open_on_exit{clock};  // before the task is stopped and waited for

  // Stands in for the coordinator, whose task does not run here; the timer's task waits for this
  // notice before its first check.
  queues_.first_run.NotifyPreparedObserver();
  ASSERT_TRUE(clock.WaitAtLimit());  // the first check is done and found nothing due
  EXPECT_FALSE(queues_.request.TryRecv().has_value());
  EXPECT_EQ(index.IndexType(), IndexTypeIdle);

  clock.RunUntil(kNow + 30);
  // The limit of 60 s is real time and only bounds a failing test, as the timer itself follows the
  // gate clock.
  ASSERT_TRUE(queues_.request.RecvFor(std::chrono::seconds(60)).has_value());
  EXPECT_EQ(index.IndexType(), IndexTypeScheduled);

  // Leaving "auto" switches the timer off.
  SaveTimerSetup("customize", 1);
  // The change is taken up on the task's thread, so the test polls for it instead of checking
  // once.
  ASSERT_TRUE(quorvel::testing::Eventually([&] { return !timer.Enabled(); }));

}

}  // namespace
}  // namespace quorvel::fileindex::timer
