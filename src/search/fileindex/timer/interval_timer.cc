#include "search/fileindex/timer/interval_timer.h"

#include <exception>
#include <limits>
#include <thread>

#include "search/fileindex/run_types.h"
#include "search/fileindex/timer/messages.h"
#include "util/base/unix_time.h"
#include "util/common/spawn.h"
#include "util/log/log.h"

namespace quorvel::fileindex::timer {
namespace {

constexpr std::int64_t kSecondsPerHour = 3600;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// now - since, or the largest value when that does not fit (a stored time far in the past).
std::int64_t Elapsed(std::int64_t now, std::int64_t since) {
  std::int64_t out;
  if (__builtin_sub_overflow(now, since, &out)) return since < 0 ? kMax : std::numeric_limits<std::int64_t>::min();
  return out;
}

}  // namespace

std::int64_t IntervalSeconds(std::int64_t hours) {
  if (hours > kMax / kSecondsPerHour) return kMax;
  return hours * kSecondsPerHour;
}

void IntervalTimer::Start(std::stop_token stop) {
  deps_.first_run.AddPreparedObserver(first_run_);
  if (!RecvUnlessStopped(first_run_, stop)) return;
  CheckSetup();
  deps_.setup.AddConfigObserver(setup_changes_);
  std::jthread follower = Spawn("index-timer-setup", [this](std::stop_token own) {
    while (RecvUnlessStopped(setup_changes_, own)) {
      LOGD(msg::kTimerConfigChanged);
      CheckSetup();
    }
  });
  do {
    CheckSetup();  // cheap when nothing changed; takes the setup again after a failed read
    Check();
  } while (SleepUnlessStopped(deps_.clock, kCheckInterval, stop));
}

void IntervalTimer::CheckSetup() {
  config::SetupConfig setup;
  try {
    setup = deps_.setup.GetSetup();
  } catch (const std::exception& e) {
    LOGE(msg::kTimerCheckFailed, e);
    return;
  }
  // Taken whole each time rather than only when "last_modify_time" moved: two saves within
  // the same second carry the same stamp, and the second must not be missed.
  std::lock_guard lock(mu_);
  if (setup.IndexType == config::kIndexTypeAuto && setup.AutoIndex > 0) {
    enabled_ = true;
    interval_ = IntervalSeconds(setup.AutoIndex);
  } else {
    enabled_ = false;  // the interval keeps its old value and is not used
  }
}

bool IntervalTimer::Check() {
  bool enabled;
  std::int64_t interval;
  {
    std::lock_guard lock(mu_);
    enabled = enabled_;
    interval = interval_;
  }
  if (!enabled) return false;
  try {
    const std::int64_t now = UnixSeconds(deps_.clock.Now());
    const std::int64_t last = deps_.index.GetLastFinishTime();
    if (!(interval < Elapsed(now, last))) return false;
    Expected<void> asked = deps_.index.NeedIndex(IndexTypeScheduled, {}, {});
    if (!asked) LOGI(msg::kTimerJobError, asked.error());
    return asked.has_value();
  } catch (const std::exception& e) {
    LOGE(msg::kTimerCheckFailed, e);
    return false;
  }
}

bool IntervalTimer::Enabled() {
  std::lock_guard lock(mu_);
  return enabled_;
}

std::int64_t IntervalTimer::Interval() {
  std::lock_guard lock(mu_);
  return interval_;
}

}  // namespace quorvel::fileindex::timer
