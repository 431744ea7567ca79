#include "search/fileindex/index_queues.h"

#include <chrono>
#include <mutex>
#include <vector>

#include "search/fileindex/index_messages.h"
#include "util/log/log.h"

namespace quorvel::fileindex {
namespace {

struct Observers {
  std::mutex mu;
  std::vector<BoundedQueue<int>*> queues;
  bool notified = false;
};

// The process-wide state here is made once and never destroyed: tasks may still use it while
// the process exits.
Observers& FirstRunObservers() {
  static auto* observers = new Observers();
  return *observers;
}

BoundedQueue<int>& NewQueue() { return *new BoundedQueue<int>(100); }

void Tell(BoundedQueue<int>& queue) {
  LOGD(msg::kNotifyObserver);
  queue.Send(1);
}

// How often a waiting task looks whether it is asked to stop; not a wait of the indexing itself.
constexpr std::chrono::milliseconds kStopPoll{50};

}  // namespace

BoundedQueue<int>& IndexRequestQueue() {
  static BoundedQueue<int>& queue = NewQueue();
  return queue;
}

BoundedQueue<int>& ContentWakeQueue() {
  static BoundedQueue<int>& queue = NewQueue();
  return queue;
}

BoundedQueue<int>& ContentDoneQueue() {
  static BoundedQueue<int>& queue = NewQueue();
  return queue;
}

void AddPreparedObserver(BoundedQueue<int>& queue) {
  bool notified;
  {
    Observers& o = FirstRunObservers();
    std::lock_guard lock(o.mu);
    o.queues.push_back(&queue);
    notified = o.notified;
  }
  if (notified) Tell(queue);
}

void NotifyPreparedObserver() {
  std::vector<BoundedQueue<int>*> queues;
  {
    Observers& o = FirstRunObservers();
    std::lock_guard lock(o.mu);
    if (o.notified) return;
    o.notified = true;
    queues = o.queues;
  }
  for (BoundedQueue<int>* queue : queues) Tell(*queue);
}

void ResetPreparedObservers() {
  Observers& o = FirstRunObservers();
  std::lock_guard lock(o.mu);
  o.queues.clear();
  o.notified = false;
}

bool RecvUnlessStopped(BoundedQueue<int>& queue, const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    if (queue.RecvFor(kStopPoll)) return true;
  }
  return false;
}

}  // namespace quorvel::fileindex
