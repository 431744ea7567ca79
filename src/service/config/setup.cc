#include "service/config/setup.h"

#include <chrono>

#include "service/config/full_run.h"
#include "service/config/keys.h"
#include "service/config/messages.h"
#include "service/config/setup_load.h"
#include "util/base/unix_time.h"
#include "util/log/log.h"

namespace quorvel::config {

SetupConfig Setup::GetSetup() {
  std::lock_guard lock(mu_);
  if (current_.LastModifyTime == 0) {
    current_ = LoadSetup(table_);
    if (current_.LastModifyTime == 0) current_.LastModifyTime = 1;  // loaded: not again
  }
  return current_;
}

void Setup::SetSetup(SetupConfig setup) {
  setup.LastModifyTime = UnixSeconds(clock_.Now());
  {
    std::lock_guard lock(mu_);
    table_.SetConfig(kDocfolderSetting, EncodeSetup(setup));
    current_ = std::move(setup);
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
