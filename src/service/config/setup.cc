#include "service/config/setup.h"

#include <chrono>
#include <mutex>
#include <vector>

#include "service/config/config.h"
#include "service/config/keys.h"
#include "service/config/messages.h"
#include "service/config/setup_load.h"
#include "util/log/log.h"

namespace quorvel::config {
namespace {

struct SetupState {
  std::mutex mu;
  SetupConfig current;  // not loaded while LastModifyTime is 0
};

struct Observers {
  std::mutex mu;
  std::vector<BoundedQueue<int>*> queues;
};

SetupState& Setup() {
  static SetupState state;
  return state;
}

Observers& ObserverList() {
  static Observers observers;
  return observers;
}

std::int64_t NowUnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

SetupConfig GetSetup() {
  SetupState& s = Setup();
  std::lock_guard lock(s.mu);
  if (s.current.LastModifyTime == 0) {
    s.current = LoadSetup();
    if (s.current.LastModifyTime == 0) s.current.LastModifyTime = 1;  // loaded: not again
  }
  return s.current;
}

void SetSetup(SetupConfig setup) {
  setup.LastModifyTime = NowUnixSeconds();
  {
    SetupState& s = Setup();
    std::lock_guard lock(s.mu);
    SetConfig(kDocfolderSetting, EncodeSetup(setup));
    s.current = std::move(setup);
  }
  NotifyObserver();
}

void AddConfigObserver(BoundedQueue<int>& queue) {
  Observers& o = ObserverList();
  std::lock_guard lock(o.mu);
  o.queues.push_back(&queue);
}

void NotifyObserver() {
  std::vector<BoundedQueue<int>*> queues;
  {
    Observers& o = ObserverList();
    std::lock_guard lock(o.mu);
    queues = o.queues;
  }
  for (BoundedQueue<int>* q : queues) {
    LOGD(msg::kNotifyObserver);
    q->Send(1);
  }
}

void ResetSetupState() {
  {
    SetupState& s = Setup();
    std::lock_guard lock(s.mu);
    s.current = SetupConfig{};
  }
  Observers& o = ObserverList();
  std::lock_guard lock(o.mu);
  o.queues.clear();
}

}  // namespace quorvel::config
