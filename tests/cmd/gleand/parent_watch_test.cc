#include "cmd/gleand/parent_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <vector>

namespace quorvel::gleand {
namespace {

// A clock that records the waits and ends the watch after a number of them.
class CountingClock final : public Clock {
 public:
  CountingClock(std::stop_source& stop, int stop_after) : stop_(stop), stop_after_(stop_after) {}
  std::chrono::system_clock::time_point Now() const override { return {}; }
  void SleepFor(std::chrono::milliseconds d) override {
    waits.push_back(d);
    if (static_cast<int>(waits.size()) >= stop_after_) stop_.request_stop();
  }
  std::vector<std::chrono::milliseconds> waits;

 private:
  std::stop_source& stop_;
  int stop_after_;
};

TEST(ParentWatch, EndsTheProgramOnlyWhenTheParentIsGone) {
  struct Case {
    const char* label;
    std::int64_t ppid;
    bool parent_alive;
    int checks;                // process tests made in three rounds
    std::optional<int> exit;   // exit status asked for
  } cases[] = {
      {"default_disables", -100, false, 0, std::nullopt},
      {"zero_disables", 0, false, 0, std::nullopt},
      {"alive_parent", 4242, true, 3, std::nullopt},
      {"gone_parent", 4242, false, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::stop_source stop;
    CountingClock clock(stop, 4);  // the fourth wait ends the watch before its check
    int checks = 0;
    std::optional<int> exit;
    ParentWatchHooks hooks{
        [&](std::int64_t pid) {
          EXPECT_EQ(pid, c.ppid);
          ++checks;
          return c.parent_alive;
        },
        [&](int status) {
          exit = status;
          stop.request_stop();  // the real exit does not return
        },
    };
    ParentWatch(c.ppid, clock, hooks, stop.get_token());
    EXPECT_EQ(checks, c.checks);
    EXPECT_EQ(exit, c.exit);
    for (auto w : clock.waits) EXPECT_EQ(w, std::chrono::seconds(2));
  }
}

TEST(SystemParentWatchHooks, NumbersBeyondProcessIdsNameNoProcess) {
  const auto hooks = SystemParentWatchHooks();
  EXPECT_TRUE(hooks.process_exists(::getpid()));
  EXPECT_FALSE(hooks.process_exists(std::int64_t{1} << 40));
}

}  // namespace
}  // namespace quorvel::gleand
