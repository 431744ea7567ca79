#pragma once
// The current setup, and the queues told about every saved setup.
//
// Locks: mu_ guards current_ and is held while a new setup is stored, so the table and memory
// never disagree; observers_mu_ guards observers_. Neither is held while a full queue is waited
// on. Order: mu_ before the store's locks.
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "service/config/config.h"
#include "service/config/setup_config.h"
#include "util/common/bounded_queue.h"
#include "util/base/clock.h"

namespace quorvel::config {

class Setup {
 public:
  // table must outlive the setup.
  explicit Setup(ConfigTable& table, Clock& clock = RealClock()) : table_(table), clock_(clock) {}
  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;

  // A copy of the current setup, loaded from the table first when it has not been loaded.
  SetupConfig GetSetup();

  // Stamps setup with the current time, stores it under "DocfolderSetting", makes it the
  // current setup, then sends 1 to every observer. A store failure throws StoreError and leaves
  // the current setup as it was.
  void SetSetup(SetupConfig setup);

  // Adds a queue told about every saved setup. The queue must outlive every later SetSetup.
  void AddConfigObserver(BoundedQueue<int>& queue);

  // Sends 1 on every observer queue in the order they were added, waiting while a queue is full.
  void NotifyObserver();

  // Whether saving the setup given as JSON requires a full index run, compared with the
  // current setup (see SetupNeedsFullRun).
  bool CheckNeedFullRun(std::string_view new_setup_json);

 private:
  ConfigTable& table_;
  Clock& clock_;

  std::mutex mu_;
  // Null, or with LastModifyTime 0, until loaded; replaced whole, never changed in place, so a
  // reader copies it after letting go of mu_.
  std::shared_ptr<const SetupConfig> current_;

  std::mutex observers_mu_;
  std::vector<BoundedQueue<int>*> observers_;
};

}  // namespace quorvel::config
