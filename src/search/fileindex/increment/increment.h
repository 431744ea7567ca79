#pragma once
// The change-record task: once the coordinator reports the first run over, it starts watchd for
// the setup (and again on every saved setup, on a setup-change task of its own), then applies the
// change-record files of the watchbox folder one at a time, newest first, back to back, deleting
// each after it; when none is left it wakes the content indexer if any file was indexed, and
// sleeps (the "IncrementPollSeconds" setting, 120 by default).
//
// A record file that cannot be deleted is passed over from then on, so it is applied once.
// Threads: Start's task owns the records and passed_over_; the setup-change task only calls
// the monitor control, which has its own locks.
#include <functional>
#include <set>
#include <stop_token>
#include <string>

#include "search/fileindex/increment/change_records.h"
#include "search/fileindex/increment/monitor_control.h"
#include "search/fileindex/index_queues.h"
#include "search/fileindex/index_single_file_name.h"
#include "service/config/config.h"
#include "service/config/setup.h"
#include "util/base/clock.h"
#include "util/common/bounded_queue.h"

namespace quorvel::fileindex::increment {

class Increment {
 public:
  struct Deps {
    const datastore::Stores& stores;
    config::ConfigTable& config;
    config::Setup& setup;
    IndexSingleFileName& single;
    FirstRunObservers& first_run;
    std::function<void()> wake_content;  // NeedIndex(1) of the content indexer
    std::string watchbox;                // the folder of watchd and its records
    Clock& clock;
  };

  explicit Increment(Deps deps);

  // The task body; returns when stop is requested.
  void Start(std::stop_token stop);

  // One round of the loop: applies the newest finished record file and gives true, or, when
  // there is none, wakes the content indexer if files were indexed and gives false.
  bool ApplyNewest();

  MonitorControl& Monitor() { return monitor_; }

 private:
  void SleepUnlessStopped(const std::stop_token& stop);

  Deps deps_;
  ChangeRecords records_;
  MonitorControl monitor_;
  std::set<std::string> passed_over_;  // record files that could not be deleted
  BoundedQueue<int> first_run_{100};
  BoundedQueue<int> setup_change_{100};
};

}  // namespace quorvel::fileindex::increment
