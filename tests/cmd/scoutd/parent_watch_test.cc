/*
 * Runs WatchParent with a clock that does not really sleep and an exit callback that only records
 * the status. A dead parent must end the watch by itself; with a live or absent one the loop would
 * run on, so the clock breaks it off by throwing.
 */
#include "parent_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/children.h"
#include "platform/process.h"

namespace quorvel::scoutd {
namespace {

// Sleeps cost nothing; after `limit` sleeps the watch loop is broken off with an exception.
class CountingClock : public Clock {
 public:
  explicit CountingClock(int limit) : limit_(limit) {}
  std::chrono::system_clock::time_point Now() const override { return {}; }
  void SleepFor(std::chrono::milliseconds d) override {
    last = d;
    if (++sleeps > limit_) throw std::runtime_error("stop");
  }
  int sleeps = 0;
  std::chrono::milliseconds last{};

 private:
  int limit_;
};

// Wait reaps the child, so its id no longer names a process, not even a zombie.
int DeadPid() {
  auto child = platform::ChildProcess::Start({{"/bin/true"}});
  EXPECT_TRUE(child);
  (*child)->Wait();
  return (*child)->Pid();
}

TEST(ParentWatch, GoneParentKillsTheStartedHelpersAndExitsZero) {
  auto helper = platform::ChildProcess::Start({{"/bin/sleep", "100"}});
  ASSERT_TRUE(helper);
  platform::SetChild("gleand", *helper);
  CountingClock clock(10);
  int exit_status = -1;
  WatchParent(DeadPid(), clock, [&](int s) { exit_status = s; });
  EXPECT_EQ(exit_status, 0);
  // One wait comes before the first check, and the loop ends after the exit callback although that
  // callback returns.
  EXPECT_EQ(clock.sleeps, 1);
  EXPECT_EQ(clock.last, std::chrono::seconds(2));
  EXPECT_FALSE((*helper)->Running());
  // The child table outlives this test, so the entry is cleared.
  platform::SetChild("gleand", nullptr);
}

TEST(ParentWatch, LiveOrAbsentParentNeverEndsTheService) {
  for (int ppid : {static_cast<int>(::getpid()), 0, -1}) {
    CountingClock clock(5);
    bool exited = false;
    EXPECT_THROW(WatchParent(ppid, clock, [&](int) { exited = true; }), std::runtime_error);
    EXPECT_FALSE(exited) << ppid;
  }
}

}  // namespace
}  // namespace quorvel::scoutd
