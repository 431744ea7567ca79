/*
 * Runs cron jobs one after another on a single thread. AddJob stores a job with its next run
 * already worked out; Loop compares that instant with the clock, collects the due functions under
 * the lock, runs them without it and then sleeps. Jobs may be added, listed or removed while the
 * thread runs, because the list is touched only under mu_.
 */
#include "search/fileindex/cron/scheduler.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "search/fileindex/cron/messages.h"
#include "util/common/spawn.h"
#include "util/log/log.h"

namespace quorvel::fileindex::cron {
namespace {

// The longest single sleep of the thread, so that a stop or a new job is seen soon.
constexpr std::chrono::milliseconds kMaxSleep{1000};

}  // namespace

Instant Scheduler::Now() const { return std::chrono::floor<std::chrono::seconds>(clock_.Now()); }

Expected<void> Scheduler::AddJob(std::string_view expr, std::function<void()> fn) {
  Expected<CronExpr> parsed = CronExpr::Parse(expr);
  if (!parsed) return tl::unexpected(parsed.error());
  const std::optional<Instant> next = NextRun(*parsed, Now());
  std::lock_guard lock(mu_);
  jobs_.push_back(Job{std::string(expr), *parsed, std::make_shared<std::function<void()>>(std::move(fn)), next});
  return {};
}

void Scheduler::RemoveAll() {
  std::lock_guard lock(mu_);
  jobs_.clear();
}

void Scheduler::Start() {
  if (thread_.joinable()) return;
  thread_ = Spawn("cron-scheduler", [this](std::stop_token stop) { Loop(stop); });
}

void Scheduler::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
  thread_ = std::jthread();
}

std::vector<Scheduler::Entry> Scheduler::Entries() const {
  std::lock_guard lock(mu_);
  std::vector<Entry> out;
  for (const Job& job : jobs_) out.push_back(Entry{job.expr, job.next});
  return out;
}

void Scheduler::Loop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    const Instant now = Now();
    std::vector<std::shared_ptr<std::function<void()>>> due;
    std::optional<Instant> earliest;
    {
      std::lock_guard lock(mu_);
      for (Job& job : jobs_) {
        if (job.next && *job.next <= now) {
          // The shared pointer keeps the function alive if RemoveAll empties the list while the
          // job runs.
          due.push_back(job.fn);
          // Counted from now, not from the run that was due, so missed runs collapse into one: an
          // every-minute job held up from 10:00 to 10:05 runs once and is next due at 10:06.
          job.next = NextRun(job.parsed, now);
        }
        if (job.next && (!earliest || *job.next < *earliest)) earliest = job.next;
      }
    }
    for (const auto& fn : due) {
      try {
        (*fn)();
      } catch (const std::exception& e) {
        LOGE(msg::kJobFailed, e);
      }
    }
    if (!due.empty()) continue;  // the jobs took time: look at the clock again
    std::chrono::milliseconds sleep = kMaxSleep;
    // A run three hours away still gives sleeps of one second; one that is 400 ms away or less
    // would shorten the sleep.
    if (earliest) sleep = std::min(sleep, std::chrono::duration_cast<std::chrono::milliseconds>(*earliest - now));
    clock_.SleepFor(std::max(sleep, std::chrono::milliseconds(1)));
  }
}

}  // namespace quorvel::fileindex::cron
