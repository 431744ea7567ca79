#pragma once
// A clock that moves only when the test moves it or something sleeps on it.
#include <chrono>
#include <mutex>

#include "util/base/clock.h"

namespace quorvel::feishu::testing {

class ManualClock final : public Clock {
 public:
  std::chrono::system_clock::time_point Now() const override {
    std::lock_guard lock(mu_);
    return now_;
  }
  void SleepFor(std::chrono::milliseconds d) override {
    std::lock_guard lock(mu_);
    now_ += d;
    ++sleeps_;
  }
  void Advance(std::chrono::seconds d) {
    std::lock_guard lock(mu_);
    now_ += d;
  }
  int Sleeps() const {
    std::lock_guard lock(mu_);
    return sleeps_;
  }

 private:
  mutable std::mutex mu_;
  std::chrono::system_clock::time_point now_{std::chrono::seconds(1'700'000'000)};
  int sleeps_ = 0;
};

}  // namespace quorvel::feishu::testing
