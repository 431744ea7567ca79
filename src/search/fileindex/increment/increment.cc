/*
 * Runs the task that applies change-record files. After the first-run report it brings the monitor
 * in line with the setup, then takes the file with the greatest name each round and sleeps when
 * there is none. A second thread follows setup changes meanwhile, so monitor_ is called from both
 * threads, while records_ and passed_over_ stay with the loop.
 */
#include "search/fileindex/increment/increment.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

#include "search/fileindex/increment/change_record.h"
#include "search/fileindex/increment/messages.h"
#include "service/config/keys.h"
#include "util/common/spawn.h"
#include "util/log/log.h"

namespace quorvel::fileindex::increment {
namespace {

// The poll setting in seconds; anything but a positive number gives the default.
std::chrono::seconds PollInterval(config::ConfigTable& config) {
  const std::string text = config.GetConfig(config::kIncrementPollSeconds, config::kIncrementPollSecondsDefault);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text after the number is refused as well: "60s" parses as 60 but leaves "s" unread, so 120
  // applies.
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) value = 120;
  return std::chrono::seconds(value);
}

}  // namespace

Increment::Increment(Deps deps)
    : deps_(std::move(deps)),
      records_({deps_.stores, deps_.setup, deps_.single}),
      monitor_({deps_.setup, deps_.config, deps_.watchbox, deps_.clock}) {}

void Increment::Start(std::stop_token stop) {
  deps_.first_run.AddPreparedObserver(first_run_);
  if (!RecvUnlessStopped(first_run_, stop)) return;
  // Observed before the first look, so that a setup saved in between is not missed.
  deps_.setup.AddConfigObserver(setup_change_);
  monitor_.CheckSetup();
  std::jthread setup_task = Spawn("increment-setup", [this](std::stop_token setup_stop) {
    while (RecvUnlessStopped(setup_change_, setup_stop)) monitor_.CheckSetup();
  });
  while (!stop.stop_requested()) {
    monitor_.ReapEnded();
    if (!ApplyNewest()) SleepUnlessStopped(stop);
  }
  monitor_.Shutdown();
}

bool Increment::ApplyNewest() {
  const std::string name = GetMonitorFile(deps_.watchbox, passed_over_);
  if (name.empty()) {
    // The content indexer is woken once the folder has no file left to apply, not after each file,
    // and only if rows were written.
    if (records_.PendingContentCount() > 0) {
      deps_.wake_content();
      records_.ResetPendingContentCount();
    }
    return false;
  }
  const std::string path = deps_.watchbox + "/" + name;
  records_.ProcessFilesChangeRecord(path);
  // The file is deleted after it is applied, so a stop in between repeats its changes instead of
  // losing them.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    LOGE(msg::kNotDeleted, path, std::strerror(errno));
    // Without this the same file would be picked and applied again every round, and files with
    // lesser names would never get their turn.
    passed_over_.insert(name);
  }
  return true;
}

void Increment::SleepUnlessStopped(const std::stop_token& stop) {
  const auto interval = PollInterval(deps_.config);
  const auto until = deps_.clock.Now() + interval;
  while (!stop.stop_requested() && deps_.clock.Now() < until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - deps_.clock.Now());
    // Sleeps at most one second at a time so that a stop request is noticed soon, even with a long
    // interval.
    deps_.clock.SleepFor(std::min<std::chrono::milliseconds>(left, std::chrono::seconds(1)));
  }
}

}  // namespace quorvel::fileindex::increment
