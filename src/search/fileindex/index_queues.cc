/*
 * Delivers the first-run signal to its observers and gives tasks waits that a stop request can
 * end. An observer adds its queue, then blocks in RecvUnlessStopped until the signal arrives.
 */
#include "search/fileindex/index_queues.h"

#include <algorithm>
#include <chrono>

#include "search/fileindex/index_messages.h"
#include "util/log/log.h"

namespace quorvel::fileindex {
namespace {

void Tell(BoundedQueue<int>& queue) {
  LOGD(msg::kNotifyObserver);
  queue.Send(1);
}

// How often a waiting task looks whether it is asked to stop; not a wait of the indexing itself.
constexpr std::chrono::milliseconds kStopPoll{50};

}  // namespace

void FirstRunObservers::AddPreparedObserver(BoundedQueue<int>& queue) {
  bool notified;
  {
    std::lock_guard lock(mu_);
    queues_.push_back(&queue);
    notified = notified_;
  }
  // The flag was read under the same lock as the insertion, so a queue is either in the notifier's
  // copy or told here, never both.
  if (notified) Tell(queue);
}

void FirstRunObservers::NotifyPreparedObserver() {
  std::vector<BoundedQueue<int>*> queues;
  {
    std::lock_guard lock(mu_);
    if (notified_) return;
    notified_ = true;
    queues = queues_;
  }
  for (BoundedQueue<int>* queue : queues) Tell(*queue);
}

bool RecvUnlessStopped(BoundedQueue<int>& queue, const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    // A stop is noticed after about 50 ms at the latest.
    if (queue.RecvFor(kStopPoll)) return true;
  }
  return false;
}

bool SleepUnlessStopped(Clock& clock, std::chrono::milliseconds d, const std::stop_token& stop) {
  constexpr std::chrono::milliseconds kStep{1000};
  while (d > std::chrono::milliseconds::zero()) {
    if (stop.stop_requested()) return false;
    // For example, 2500 ms is slept as 1000, 1000 and 500.
    const std::chrono::milliseconds step = std::min(d, kStep);
    clock.SleepFor(step);
    d -= step;
  }
  return !stop.stop_requested();
}

}  // namespace quorvel::fileindex
