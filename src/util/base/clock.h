#pragma once
// Every wait and interval goes through a Clock so that tests can move time themselves.
#include <chrono>
#include <memory>
#include <thread>

namespace quorvel {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point Now() const = 0;
  virtual void SleepFor(std::chrono::milliseconds d) = 0;
};

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point Now() const override { return std::chrono::system_clock::now(); }
  void SleepFor(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

// The process-wide real clock.
inline Clock& RealClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace quorvel
