/*
 * Turns the incremental part of the setup into a running watchd process, or into none. CheckSetup
 * compares the settings with the last ones and ends in a stop or a restart. The methods that end a
 * process first take the pointer out of child_ under child_mu_ and then act on it unlocked, so two
 * callers never handle the same process and a slow kill holds up nobody.
 */
#include "search/fileindex/increment/monitor_control.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>

#include "extract/remote/client/supervisor.h"
#include "search/fileindex/increment/messages.h"
#include "service/config/keys.h"
#include "util/log/log.h"

namespace quorvel::fileindex::increment {
namespace {

constexpr const char* kRole = "watchd";
// How long a start waits before going on, so that watchd has set up its watches.
constexpr std::chrono::seconds kStartWait{3};

// Works on a copy, so the caller's order stays. Sorting makes "b, a" equal to "a, b", so that a
// mere reordering in the setup does not restart watchd.
std::vector<std::string> Sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

// The whole text must be a number: "90" gives 90, while "90s", an empty text or an overflow gives
// 0, which WatchdArgv takes as no flush interval set.
std::int64_t Number(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string Joined(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& arg : argv) line += (line.empty() ? "" : " ") + arg;
  return line;
}

}  // namespace

MonitorControl::~MonitorControl() { Shutdown(); }

void MonitorControl::CheckSetup() {
  const config::SetupConfig setup = deps_.setup.GetSetup();
  Incremental now{setup.IndexType, setup.CustomizeIncrementIndexInterval, Sorted(setup.CustomizeIncrementIndexFolder),
                  Sorted(setup.CustomizeIncrementIndexType)};
  std::lock_guard lock(check_mu_);
  if (now == last_) return;
  // Remembered before acting, so a later call with equal settings returns early even if the start
  // below failed.
  last_ = std::move(now);
  if (setup.IndexType != config::kIndexTypeCustomize || setup.CustomizeIncrementIndexInterval <= 0) {
    WatchboxStop();
    return;
  }
  MonitorArgs args;
  args.folders = setup.CustomizeIncrementIndexFolder.empty() ? setup.IncludeFolders : setup.CustomizeIncrementIndexFolder;
  args.extensions =
      setup.CustomizeIncrementIndexType.empty() ? setup.IncludeNameTypes : setup.CustomizeIncrementIndexType;
  args.interval_minutes = setup.CustomizeIncrementIndexInterval;
  args.flush_seconds = Number(deps_.config.GetConfig(config::kIncrementFlushSeconds, config::kIncrementFlushSecondsDefault));
  WatchboxReStart(args);
}

void MonitorControl::WatchboxReStart(const MonitorArgs& args) {
  WatchboxStop();
  MonitorStart(args);
}

void MonitorControl::MonitorStart(const MonitorArgs& args) {
  LOGD(msg::kMonitorFolder, deps_.watchbox);
  platform::ChildSpec spec;
  spec.argv = WatchdArgv(deps_.watchbox, args);
  spec.working_folder = deps_.watchbox;
  {
    // The test of stopped_ and the start share one lock with Shutdown. Either the flag is seen
    // here, or the new child is already in child_ when Shutdown goes on to WatchboxStop.
    std::lock_guard lock(child_mu_);
    if (stopped_) return;
    auto child = extract::remote::client::StartRegistered(kRole, spec);
    if (!child) {
      LOGE(msg::kMonitorStartFailed, child.error());
      return;
    }
    child_ = *child;
  }
  LOGD(msg::kMonitorArgs, Joined(spec.argv));
  // Slept without child_mu_, so Child, ReapEnded and Shutdown need not wait out the three seconds.
  deps_.clock.SleepFor(kStartWait);
  LOGD(msg::kMonitorStartDone);
}

void MonitorControl::WatchboxStop() {
  std::shared_ptr<platform::ChildProcess> child;
  {
    std::lock_guard lock(child_mu_);
    child = std::exchange(child_, nullptr);
  }
  if (!child) return;
  extract::remote::client::KillRegistered(kRole, child);
  LOGD(msg::kMonitorStopped);
}

void MonitorControl::Shutdown() {
  {
    std::lock_guard lock(child_mu_);
    stopped_ = true;
  }
  WatchboxStop();
}

bool MonitorControl::ReapEnded() {
  std::shared_ptr<platform::ChildProcess> child;
  {
    std::lock_guard lock(child_mu_);
    // Tested and taken under one lock, so a watchd started meanwhile by another thread is not
    // mistaken for the ended one.
    if (!child_ || child_->Running()) return false;
    child = std::exchange(child_, nullptr);
  }
  LOGE(msg::kMonitorEnded, child->Wait().value_or(-1));
  extract::remote::client::KillRegistered(kRole, child);
  return true;
}

std::shared_ptr<platform::ChildProcess> MonitorControl::Child() {
  std::lock_guard lock(child_mu_);
  return child_;
}

}  // namespace quorvel::fileindex::increment
