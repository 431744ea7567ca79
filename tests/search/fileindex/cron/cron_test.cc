// The cron scheduler and the weekly schedule, in the zone of Berlin (daylight saving from
// 2024-03-31 02:00 to 2024-10-27 03:00 local time).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "search/fileindex/cron/cron_expr.h"
#include "search/fileindex/cron/next_run.h"
#include "search/fileindex/cron/weekly_schedule.h"
#include "search/fileindex/gate_clock.h"
#include "search/fileindex/index_fixture.h"
#include "search/fileindex/run_types.h"
#include "service/config/keys.h"
#include "support/eventually.h"
#include "util/common/spawn.h"

namespace quorvel::fileindex::cron {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using quorvel::testing::Eventually;
using testing::GateClock;
using testing::IndexTest;

// Unix seconds of a UTC date and time.
std::int64_t Utc(int y, int mo, int d, int h, int mi) {
  // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. timegm
  // reads the fields as UTC whatever TZ says, which keeps the expected values right while
  // BerlinTime is in force.
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  return static_cast<std::int64_t>(::timegm(&tm));
}

Instant At(std::int64_t unix_seconds) { return Instant(std::chrono::seconds(unix_seconds)); }

// Sets TZ for the test and puts the old one back.
class BerlinTime {
 public:
  BerlinTime() {
    // getenv returns a pointer into the environment, so the text is copied before setenv can
    // overwrite it.
    if (const char* tz = std::getenv("TZ")) old_ = tz;
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }
  // Tells a TZ that was unset from one that was set, and calls tzset last so that the C library's
  // local time follows the restored value.
  ~BerlinTime() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty when TZ was not set at all.
  std::optional<std::string> old_;
};

TEST(CronExprTest, ParsesFiveFieldsAndRefusesWhatIsOutOfRange) {
  // Covers steps, ranges, lists, a stepped range and a start with a step (5/10).
  for (const char* good : {"30 08 * * 1", "05 23 * * 0", "*/15 * * * *", "0 9-17/2 1,15 * 1-5", "5/10 * * * *"})
    EXPECT_TRUE(CronExpr::Parse(good)) << good;
  // Sunday is 0 only: a weekday of 7 or 8 is refused. So are a wrong field count, a reversed range
  // and a step of zero.
  for (const char* bad : {"", "* * * *", "* * * * * *", "60 * * * *", "* 24 * * *", "* * 0 * *", "* * * 13 *",
                          "* * * * 7", "30 08 * * 8", "a * * * *", "1-0 * * * *", "*/0 * * * *", "-1 * * * *"})
    EXPECT_FALSE(CronExpr::Parse(bad)) << bad;
}

TEST(CronExprTest, RestrictedDayFieldsMatchEitherDay) {
  const auto e = CronExpr::Parse("0 0 13 * 5");  // the 13th, and every Friday
  ASSERT_TRUE(e);
  // The values are minute, hour, day, month and weekday. The weekday here is not a Friday, so the
  // day of the month alone must make the match.
  EXPECT_TRUE(e->Matches({0, 0, 13, 6, 2}));   // a Tuesday the 13th
  EXPECT_TRUE(e->Matches({0, 0, 14, 6, 5}));   // a Friday the 14th
  EXPECT_FALSE(e->Matches({0, 0, 14, 6, 4}));
}

TEST(NextRunTest, FollowsTheLocalWallClockAcrossDaylightSavingChanges) {
  BerlinTime berlin;
  // Berlin is UTC+1 in winter and UTC+2 in summer, so 09:00 is 08:00 UTC on March 25 but 07:00 UTC
  // on April 1. On March 31 the clock jumps from 02:00 to 03:00, so 02:30 runs at 01:00 UTC. On
  // October 27 02:30 comes at 00:30 and again at 01:30 UTC, and only the first counts.
  const struct {
    const char* label;
    const char* expr;
    std::int64_t after;
    std::optional<std::int64_t> next;
  } cases[] = {
      {"Monday 09:00 in winter time", "00 09 * * 1", Utc(2024, 3, 20, 12, 0), Utc(2024, 3, 25, 8, 0)},
      {"Monday 09:00 in summer time", "00 09 * * 1", Utc(2024, 3, 29, 12, 0), Utc(2024, 4, 1, 7, 0)},
      {"a time the change skips runs right after it", "30 02 * * 0", Utc(2024, 3, 30, 12, 0), Utc(2024, 3, 31, 1, 0)},
      {"a repeated time runs at its first occurrence", "30 02 * * 0", Utc(2024, 10, 26, 12, 0),
       Utc(2024, 10, 27, 0, 30)},
      {"and not again an hour later", "30 02 * * 0", Utc(2024, 10, 27, 0, 30), Utc(2024, 11, 3, 1, 30)},
      {"strictly after", "00 09 * * 1", Utc(2024, 3, 25, 8, 0), Utc(2024, 4, 1, 7, 0)},
      {"a day that never comes", "0 0 31 2 *", Utc(2024, 1, 1, 0, 0), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto e = CronExpr::Parse(c.expr);
    ASSERT_TRUE(e);
    const std::optional<Instant> next = NextRun(*e, At(c.after));
    // Stops the test on a mismatch, so that c.next is dereferenced below only when it holds a
    // value.
    ASSERT_EQ(next.has_value(), c.next.has_value());
    if (next) EXPECT_EQ(next->time_since_epoch().count(), *c.next);
  }
}

TEST(GenerateCronStrTest, TurnsDayListsIntoExpressionsAndRefusesTimesThatAreNotHHMM) {
  // The position in the outer list is the day, Monday first: index 0 gives weekday 1, index 5
  // gives 6 and index 6 wraps to 0. The eighth list gives weekday 8, an expression that
  // CronExpr::Parse refuses.
  const CronTexts texts = GenerateCronStr({{"08:30", "", "8:30"}, {"24:00", "12:60"}, {}, {}, {"ab:cd"}, {"00:00"},
                                           {"23:05", "12-30"}, {"10:00"}});
  EXPECT_THAT(texts.exprs, ElementsAre("30 08 * * 1", "00 00 * * 6", "05 23 * * 0", "00 10 * * 8"));
  // Each entry is the day index and the text as given. The empty slot of day 0 is in neither list:
  // it is skipped, not refused.
  EXPECT_THAT(texts.refused, ElementsAre("0 8:30", "1 24:00", "1 12:60", "4 ab:cd", "6 12-30"));
  // Order does not matter, but the number of equal entries does.
  EXPECT_TRUE(StringSlicesEqual({"b", "a"}, {"a", "b"}));
  EXPECT_FALSE(StringSlicesEqual({"a"}, {"a", "a"}));
}

class WeeklyScheduleTest : public IndexTest {
 protected:
  // Saves a setup in mode index_type with these day lists (Monday first).
  void SaveSchedule(const std::string& index_type, std::vector<std::vector<std::string>> days) {
    // Starts from the current setup so that the fields not set here keep their values.
    config::SetupConfig setup = setup_->GetSetup();
    setup.IndexType = index_type;
    setup.CustomizeFullIndex = std::move(days);
    setup.IncludeFolders = {tree_};
    setup_->SetSetup(setup);
  }
  static std::vector<std::string> Exprs(const WeeklySchedule& schedule) {
    std::vector<std::string> out;
    for (const auto& job : schedule.Jobs()) out.push_back(job.expr);
    return out;
  }
  // Unix seconds of the last finished run, or 0 while none is recorded.
  std::int64_t LastFinish() { return std::stoll(config_->GetConfig(config::kLastFinishTime, "0")); }

  BerlinTime berlin_;
};

TEST_F(WeeklyScheduleTest, JobsFollowTheModeAndTheTimesOfTheSetup) {
  GateClock clock(Utc(2024, 3, 20, 12, 0));
  clock.Open();  // time stands still: no job comes due, and replacing the jobs never waits
  CommonIndex index(CoordinatorDeps());
  WeeklySchedule schedule({*setup_, index, queues_.first_run, clock});

  // Index 6 is Sunday, weekday 0 in the expression. "7:00" lacks the leading zero, so it yields a
  // log line and no job, while the other time of that day still counts.
  SaveSchedule("customize", {{"08:30"}, {}, {}, {}, {}, {}, {"23:05", "7:00"}});
  schedule.CheckSetup();
  EXPECT_THAT(Exprs(schedule), UnorderedElementsAre("30 08 * * 1", "05 23 * * 0"));
  EXPECT_EQ(ErrorLinesWith("cron time not HH:MM, skipped: day 6 7:00").size(), 1u);

  SaveSchedule("auto", {{"08:30"}, {}, {}, {}, {}, {}, {"23:05"}});
  schedule.CheckSetup();
  EXPECT_THAT(Exprs(schedule), IsEmpty());  // leaving "customize" stops the jobs

  SaveSchedule("customize", {{"08:30"}, {}, {}, {}, {}, {}, {"23:05"}});
  schedule.CheckSetup();
  EXPECT_THAT(Exprs(schedule), UnorderedElementsAre("30 08 * * 1", "05 23 * * 0"));  // the same times start again

  SaveSchedule("customize", {{"", "", ""}, {"", "", ""}});
  schedule.CheckSetup();
  EXPECT_THAT(Exprs(schedule), IsEmpty());  // only empty slots: no schedule
}

TEST_F(WeeklyScheduleTest, RunsAtTheSetLocalTimesAcrossTheChangeToSummerTime) {
  // Saturday, Sunday and Monday at 09:00 around the night of 2024-03-31.
  const std::int64_t start = Utc(2024, 3, 30, 6, 0);
  // Saturday's 09:00 is still winter time, 08:00 UTC; Sunday's and Monday's are summer time, 07:00
  // UTC. The first two are therefore 23 hours apart, not 24.
  const std::int64_t expected[] = {Utc(2024, 3, 30, 8, 0), Utc(2024, 3, 31, 7, 0), Utc(2024, 4, 1, 7, 0)};
  GateClock clock(start);
  config_->SetConfig(config::kAlreadyFullRun, "1");  // no first run: the schedule starts at once
  SaveSchedule("customize", {{"09:00"}, {}, {}, {}, {}, {"09:00"}, {"09:00"}});
  CommonIndex index(CommonIndex::Deps{{*stores_, in_flight_, clock}, *config_, *setup_, queues_, start_, 2});
  WeeklySchedule schedule({*setup_, index, queues_.first_run, clock});
  // Both tasks are declared after the schedule and the index they use, so they are joined before
  // those are destroyed.
  std::jthread schedule_task = Spawn("test-schedule", [&](std::stop_token stop) { schedule.Start(stop); });
  std::jthread index_task = Spawn("test-index", [&](std::stop_token stop) { index.Start(stop); });
  // Destroyed before the two tasks, also when an ASSERT leaves early. The sleepers are released
  // first, and the joins that follow can finish.
  testing::OpenOnExit open_on_exit{clock};
  start_.EnableSysIndexStart();
  // The clock must not move before the three jobs are in place, or the first time could pass
  // unnoticed.
  ASSERT_TRUE(Eventually([&] { return schedule.Jobs().size() == 3; }));

  for (std::int64_t fire : expected) {
    SCOPED_TRACE(fire);
    // Leaves the schedule one minute of clock time past the due moment to start the run.
    clock.RunUntil(fire + 60);
    ASSERT_TRUE(clock.WaitAtLimit());
    // The run ends while the clock goes on to the limit.
    ASSERT_TRUE(Eventually([&] {
      // The lower bound rules out the finish time of an earlier run, and the idle state shows that
      // this run is over.
      return LastFinish() >= fire && LastFinish() <= fire + 60 && index.IndexType() == IndexTypeIdle;
    })) << LastFinish();
  }
  // One day past Monday's run. The finish time must still be that of Monday.
  clock.RunUntil(expected[2] + 24 * 3600);  // nothing more before next Saturday
  ASSERT_TRUE(clock.WaitAtLimit());
  EXPECT_LE(LastFinish(), expected[2] + 60);

  // Leaving "customize" stops the runs.
  SaveSchedule("auto", {{"09:00"}, {}, {}, {}, {}, {"09:00"}, {"09:00"}});
  // The test does not call CheckSetup here, so the running schedule has to notice the saved setup
  // by itself.
  ASSERT_TRUE(Eventually([&] { return schedule.Jobs().empty(); }));
}

}  // namespace
}  // namespace quorvel::fileindex::cron
