/*
 * Holds the current setup in memory in front of the configuration table. Reads load it on first
 * use, saves write the table before memory, and observers are then told through their queues.
 */
#include "service/config/setup.h"

#include <chrono>
#include <memory>

#include "service/config/full_run.h"
#include "service/config/keys.h"
#include "service/config/messages.h"
#include "service/config/setup_load.h"
#include "util/base/unix_time.h"
#include "util/log/log.h"

namespace quorvel::config {

SetupConfig Setup::GetSetup() {
  std::shared_ptr<const SetupConfig> current;
  {
    std::lock_guard lock(mu_);
    // The load happens under mu_, so callers arriving together at first use cause one load. A
    // stored time of 0 becomes 1 in memory only, which ends the loading.
    if (!current_ || current_->LastModifyTime == 0) {
      SetupConfig loaded = LoadSetup(table_);
      if (loaded.LastModifyTime == 0) loaded.LastModifyTime = 1;  // loaded: not again
      current_ = std::make_shared<const SetupConfig>(std::move(loaded));
    }
    current = current_;
  }
  // Copied outside the lock: every search with fragments asks, and the copy is not small.
  return *current;
}

void Setup::SetSetup(SetupConfig setup) {
  setup.LastModifyTime = UnixSeconds(clock_.Now());
  {
    std::lock_guard lock(mu_);
    // Storing comes first because it may throw, and encoding must precede the move on the next
    // line.
    table_.SetConfig(kDocfolderSetting, EncodeSetup(setup));
    current_ = std::make_shared<const SetupConfig>(std::move(setup));
  }
  NotifyObserver();
}

void Setup::AddConfigObserver(BoundedQueue<int>& queue) {
  std::lock_guard lock(observers_mu_);
  observers_.push_back(&queue);
}

void Setup::NotifyObserver() {
  std::vector<BoundedQueue<int>*> queues;
  {
    std::lock_guard lock(observers_mu_);
    // The copied list lets observers be added while a Send waits.
    queues = observers_;
  }
  for (BoundedQueue<int>* q : queues) {
    LOGD(msg::kNotifyObserver);
    q->Send(1);
  }
}

bool Setup::CheckNeedFullRun(std::string_view new_setup_json) {
  return SetupNeedsFullRun(GetSetup(), new_setup_json);
}

}  // namespace quorvel::config
