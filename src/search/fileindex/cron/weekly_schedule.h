#pragma once
// The weekly schedule: with "index_type" "customize", full runs at the times of the week in
// "customize_full_index" (entry 0 Monday ... 6 Sunday, times "HH:MM"). One task waits for the
// coordinator's first-run report, then keeps the scheduler's jobs in step with the setup: a
// setup with other times replaces the jobs, leaving "customize" removes them, and entering it
// starts them, also with times that were stored before.
//
// The task alone touches running_ (the scheduler guards its jobs itself).
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "search/fileindex/common_index.h"
#include "search/fileindex/cron/scheduler.h"
#include "search/fileindex/index_queues.h"
#include "search/fileindex/run_requester.h"
#include "service/config/setup.h"
#include "util/base/clock.h"
#include "util/common/bounded_queue.h"

namespace quorvel::fileindex::cron {

// The expressions of the day lists, in order, and the time texts that give none.
struct CronTexts {
  std::vector<std::string> exprs;    // "MM HH * * D", D = 1 for Monday ... 0 for Sunday
  std::vector<std::string> refused;  // "<day position> <text>" of each time that is not HH:MM
};

// Empty texts are unused slots. A text that is not "HH:MM" with hours 00-23 and minutes 00-59
// is refused. A list of more than seven days gives day numbers 8 and up, which the scheduler
// refuses.
CronTexts GenerateCronStr(const std::vector<std::vector<std::string>>& days);

// Whether two lists hold the same texts, in any order.
bool StringSlicesEqual(std::vector<std::string> a, std::vector<std::string> b);

class WeeklySchedule {
 public:
  using Deps = RunRequesterDeps;

  explicit WeeklySchedule(Deps deps) : deps_(deps), scheduler_(deps.clock) {}
  WeeklySchedule(const WeeklySchedule&) = delete;
  WeeklySchedule& operator=(const WeeklySchedule&) = delete;

  // The task body: waits for the first-run report, takes the setup, then follows its changes
  // until stop is requested; the jobs end with it. The setup must outlive this object: its
  // change queue stays registered there.
  void Start(std::stop_token stop);

  // Replaces the jobs when the current setup's schedule differs from the one in force.
  void CheckSetup();

  // The jobs in force with their next runs.
  std::vector<Scheduler::Entry> Jobs() const { return scheduler_.Entries(); }

 private:
  void StartJobs(const std::vector<std::string>& exprs);
  void RunJob();

  Deps deps_;
  BoundedQueue<int> first_run_{100};
  BoundedQueue<int> setup_changes_{100};
  Scheduler scheduler_;
  std::vector<std::string> running_;  // the expressions of the jobs in force
};

}  // namespace quorvel::fileindex::cron
