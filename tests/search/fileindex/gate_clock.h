#pragma once
// A clock whose time moves only as far as the test lets it: a sleep that would pass the limit
// waits until the limit is raised, so a task sleeping on it stops at a known time, and the test
// can tell when it has done everything due until then.
#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "util/base/clock.h"

namespace quorvel::fileindex::testing {

class GateClock final : public Clock {
 public:
  explicit GateClock(std::int64_t start) : seconds_(start), limit_(start) {}

  std::chrono::system_clock::time_point Now() const override {
    std::lock_guard lock(mu_);
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds_));
  }

  void SleepFor(std::chrono::milliseconds d) override {
    const std::int64_t s = std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(d).count());
    std::unique_lock lock(mu_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_ || seconds_ + s <= limit_; });
    --waiting_;
    if (!open_) seconds_ += s;
  }

  // Lets time run up to t.
  void RunUntil(std::int64_t t) {
    std::lock_guard lock(mu_);
    limit_ = t;
    changed_.notify_all();
  }

  // Waits until time has reached the limit and a sleeper waits there; false after a minute.
  bool WaitAtLimit() {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return seconds_ == limit_ && waiting_ > 0; });
  }

  // Lets every sleep return at once, time standing still; for ending the tasks.
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    changed_.notify_all();
  }

  std::int64_t Seconds() const {
    std::lock_guard lock(mu_);
    return seconds_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::int64_t seconds_;
  std::int64_t limit_;
  int waiting_ = 0;
  bool open_ = false;
};

// Opens the clock when it goes, so that tasks sleeping on it can end; declared after them.
struct OpenOnExit {
  GateClock& clock;
  ~OpenOnExit() { clock.Open(); }
};

}  // namespace quorvel::fileindex::testing
