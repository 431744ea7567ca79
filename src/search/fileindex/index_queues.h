#pragma once
// The queues between the indexing tasks (capacity 100; the value sent is always 1 and only its
// arrival counts), and the observers that wait for the coordinator's first-run report. One set
// per service, owned by its composition root.
#include <chrono>
#include <mutex>
#include <stop_token>
#include <vector>

#include "util/base/clock.h"
#include "util/common/bounded_queue.h"

namespace quorvel::fileindex {

// The schedule, timer and change-record tasks each add their first-run queue and then wait for
// one value on it. A queue added after the coordinator has already told the observers gets its
// value at once, so a task that starts late is never left waiting.
//
// mu_ guards queues_ and notified_; it is never held while a queue is sent to.
class FirstRunObservers {
 public:
  void AddPreparedObserver(BoundedQueue<int>& queue);

  // Sends 1 on every queue added so far, in the order added, and on every queue added later.
  // Only the first call tells anyone.
  void NotifyPreparedObserver();

 private:
  std::mutex mu_;
  std::vector<BoundedQueue<int>*> queues_;
  bool notified_ = false;
};

struct IndexQueues {
  BoundedQueue<int> request{100};       // NeedIndex -> the coordinator's loop
  BoundedQueue<int> content_wake{100};  // the content step of a run, the change-record task -> the content indexer
  BoundedQueue<int> content_done{100};  // the content indexer, when a pass a run waits for ends -> that run
  FirstRunObservers first_run;
};

// Waits for one value on queue; false when stop was requested first.
bool RecvUnlessStopped(BoundedQueue<int>& queue, const std::stop_token& stop);

// Sleeps for d on clock, in steps of at most a second so that a stop is seen soon; false when
// stop was requested before the whole time had passed.
bool SleepUnlessStopped(Clock& clock, std::chrono::milliseconds d, const std::stop_token& stop);

}  // namespace quorvel::fileindex
