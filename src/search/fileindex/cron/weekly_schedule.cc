/*
 * Turns the weekly times of the setup into cron expressions and keeps the scheduler running
 * exactly when there are some. Start blocks its caller: it waits for the first run to be prepared,
 * checks the setup once, then checks it again after each change until it is stopped. A check
 * rebuilds the jobs only if the expressions differ from those in running_. The jobs themselves run
 * on the scheduler's thread and merely ask the index for a scheduled run.
 */
#include "search/fileindex/cron/weekly_schedule.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <exception>

#include <fmt/format.h>

#include "search/fileindex/cron/messages.h"
#include "search/fileindex/run_types.h"
#include "util/log/log.h"

namespace quorvel::fileindex::cron {
namespace {

constexpr std::size_t kDaysPerWeek = 7;

// Reads t[at] and t[at + 1] unchecked; IsClockTime tests the length first.
bool TwoDigits(const std::string& t, std::size_t at, int max) {
  if (!std::isdigit(static_cast<unsigned char>(t[at])) || !std::isdigit(static_cast<unsigned char>(t[at + 1])))
    return false;
  return (t[at] - '0') * 10 + (t[at + 1] - '0') <= max;
}

bool IsClockTime(const std::string& t) {
  return t.size() == 5 && t[2] == ':' && TwoDigits(t, 0, 23) && TwoDigits(t, 3, 59);
}

std::string Formatted(Instant t) {
  const std::time_t secs = static_cast<std::time_t>(t.time_since_epoch().count());
  std::tm tm{};
  ::localtime_r(&secs, &tm);
  return fmt::format("{:04}.{:02}.{:02} {:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

void LogZone(const Clock& clock) {
  const std::time_t now = std::chrono::system_clock::to_time_t(clock.Now());
  std::tm tm{};
  ::localtime_r(&now, &tm);
  LOGD(msg::kCron, std::string(tm.tm_zone ? tm.tm_zone : ""), static_cast<std::int64_t>(tm.tm_gmtoff));
}

}  // namespace

CronTexts GenerateCronStr(const std::vector<std::vector<std::string>>& days) {
  CronTexts out;
  for (std::size_t i = 0; i < days.size(); ++i) {
    // The list starts with Monday while cron counts from Sunday as 0: index 0 gives 1, index 5
    // gives 6 and index 6 gives 0. An index past 6 gives 8 or more, which the cron parser refuses.
    const std::size_t weekday = i + 1 < kDaysPerWeek ? i + 1 : (i + 1 == kDaysPerWeek ? 0 : i + 1);
    for (const std::string& t : days[i]) {
      if (t.empty()) continue;
      if (!IsClockTime(t)) {
        out.refused.push_back(std::to_string(i) + " " + t);
        continue;
      }
      // "09:30" at index 0 becomes "30 09 * * 1".
      out.exprs.push_back(t.substr(3, 2) + " " + t.substr(0, 2) + " * * " + std::to_string(weekday));
    }
  }
  return out;
}

// Takes copies so that sorting leaves the caller's order alone. Duplicates count: a time listed
// twice differs from the same time listed once.
bool StringSlicesEqual(std::vector<std::string> a, std::vector<std::string> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

void WeeklySchedule::Start(std::stop_token stop) {
  deps_.first_run.AddPreparedObserver(first_run_);
  if (!RecvUnlessStopped(first_run_, stop)) return;
  LogZone(deps_.clock);
  CheckSetup();
  deps_.setup.AddConfigObserver(setup_changes_);
  while (RecvUnlessStopped(setup_changes_, stop)) {
    LOGD(msg::kConfigChanged);
    CheckSetup();
  }
  // Waits for a job that is still running, so none calls into this object after Start has
  // returned.
  scheduler_.Stop();
}

void WeeklySchedule::CheckSetup() {
  config::SetupConfig setup;
  try {
    setup = deps_.setup.GetSetup();
  } catch (const std::exception& e) {
    LOGE(msg::kCheckFailed, e);
    // A setup that cannot be read leaves the present jobs in force.
    return;
  }
  std::vector<std::string> exprs;
  if (setup.IndexType == config::kIndexTypeCustomize) {
    CronTexts texts = GenerateCronStr(setup.CustomizeFullIndex);
    for (const std::string& refused : texts.refused) LOGE(msg::kTimeRefused, refused);
    exprs = std::move(texts.exprs);
  }
  // Compared with the jobs in force, not with the last setup: leaving "customize" (no
  // expressions) stops the jobs, and entering it starts them even with unchanged times. Every
  // setup is compared, also one whose "last_modify_time" is that of the one before (two saves
  // within a second).
  if (!StringSlicesEqual(exprs, running_)) StartJobs(exprs);
}

void WeeklySchedule::StartJobs(const std::vector<std::string>& exprs) {
  LOGD(msg::kStartJobs);
  scheduler_.RemoveAll();
  // Stopping joins the thread, so a job of the old schedule ends before the new jobs are added.
  scheduler_.Stop();
  // Holds refused expressions too, so an unchanged setup does not bring the same refusal again at
  // each check.
  running_ = exprs;
  if (exprs.empty()) {
    LOGD(msg::kStopJobs);
    return;
  }
  for (const std::string& expr : exprs) {
    // One refused expression is logged and the others are still added.
    if (Expected<void> added = scheduler_.AddJob(expr, [this] { RunJob(); }); !added)
      LOGI(msg::kJobError, added.error());
  }
  LOGD(msg::kStartJobsStart);
  scheduler_.Start();
  for (const Scheduler::Entry& job : scheduler_.Entries()) {
    if (job.next) LOGD(msg::kNextRun, Formatted(*job.next));
  }
}

void WeeklySchedule::RunJob() {
  LOGD(msg::kJobsStart);
  Expected<void> asked = deps_.index.NeedIndex(IndexTypeScheduled, {}, {});
  if (!asked) LOGI(msg::kJobRunError, asked.error());
}

}  // namespace quorvel::fileindex::cron
