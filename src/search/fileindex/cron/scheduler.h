#pragma once
// A job scheduler driven by five-field cron expressions in local time: one thread that sleeps on
// the injected clock until the earliest next run, runs every job that is due, and works out each
// one's next run from the time it ran. A job that throws is logged; the others go on.
//
// mu_ guards jobs_; it is never held while a job runs or while the thread is joined.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "search/fileindex/cron/cron_expr.h"
#include "search/fileindex/cron/next_run.h"
#include "util/base/clock.h"
#include "util/base/error.h"

namespace quorvel::fileindex::cron {

class Scheduler {
 public:
  struct Entry {
    std::string expr;
    std::optional<Instant> next;  // none: the expression never fires
  };

  explicit Scheduler(Clock& clock) : clock_(clock) {}
  ~Scheduler() { Stop(); }
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Adds a job; fails with the parser's text when expr is not valid. Its first run is the next
  // that follows now.
  Expected<void> AddJob(std::string_view expr, std::function<void()> fn);

  void RemoveAll();

  // Starts the thread unless it runs. Returns at once.
  void Start();

  // Ends the thread (a job that runs ends first); the jobs stay. Never call it from a job.
  void Stop();

  // The jobs in the order added, with their next runs.
  std::vector<Entry> Entries() const;

 private:
  struct Job {
    std::string expr;
    CronExpr parsed;
    std::shared_ptr<std::function<void()>> fn;
    std::optional<Instant> next;
  };

  void Loop(std::stop_token stop);
  Instant Now() const;

  Clock& clock_;
  mutable std::mutex mu_;
  std::vector<Job> jobs_;
  std::jthread thread_;  // touched only by the owner's task (Start, Stop)
};

}  // namespace quorvel::fileindex::cron
