#pragma once
// The interval timer: with "index_type" "auto" and a positive "auto_index", asks the coordinator
// for a full run whenever the last run ended more than "auto_index" hours ago. Nothing is
// checked before the coordinator reports its first run over; then a check every 30 seconds, on
// the injected clock. A store failure or a bad setup is logged and the checks go on.
//
// mu_ guards the timer setting (enabled_, interval_): the setup-change task writes it, the
// checking task reads it. No other lock is taken while it is held.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stop_token>

#include "search/fileindex/common_index.h"
#include "search/fileindex/index_queues.h"
#include "search/fileindex/run_requester.h"
#include "service/config/setup.h"
#include "util/base/clock.h"
#include "util/common/bounded_queue.h"

namespace quorvel::fileindex::timer {

inline constexpr std::chrono::seconds kCheckInterval{30};

// "auto_index" hours in seconds; hours too many to count in seconds give the largest interval.
std::int64_t IntervalSeconds(std::int64_t hours);

class IntervalTimer {
 public:
  using Deps = RunRequesterDeps;

  explicit IntervalTimer(Deps deps) : deps_(deps) {}
  IntervalTimer(const IntervalTimer&) = delete;
  IntervalTimer& operator=(const IntervalTimer&) = delete;

  // The task body: waits for the first-run report, takes the setup, follows its changes on a
  // task of its own, and checks every 30 seconds until stop is requested. The setup must
  // outlive this object: its change queue stays registered there.
  void Start(std::stop_token stop);

  // Takes the timer setting from the current setup.
  void CheckSetup();

  // One check: asks for a run when the timer is enabled and the time since the last run ended
  // is more than the interval. True when a run was asked for and accepted.
  bool Check();

  // The timer setting in force.
  bool Enabled();
  std::int64_t Interval();

 private:
  Deps deps_;
  BoundedQueue<int> first_run_{100};
  BoundedQueue<int> setup_changes_{100};

  std::mutex mu_;
  bool enabled_ = false;
  std::int64_t interval_ = 0;  // seconds
};

}  // namespace quorvel::fileindex::timer
