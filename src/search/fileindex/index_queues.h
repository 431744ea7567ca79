#pragma once
// The queues between the indexing tasks (capacity 100; the value sent is always 1 and only its
// arrival counts), and the observers that wait for the coordinator's first-run report.
#include <stop_token>

#include "util/common/bounded_queue.h"

namespace quorvel::fileindex {

// NeedIndex -> the coordinator's loop.
BoundedQueue<int>& IndexRequestQueue();
// The content step of a run and the change-record task -> the content indexer.
BoundedQueue<int>& ContentWakeQueue();
// The content indexer, when a pass ends that a run waits for -> the content step of a run.
BoundedQueue<int>& ContentDoneQueue();

// FirstRunObservers: the schedule, timer and change-record tasks each add their first-run queue
// and then wait for one value on it. A queue added after the coordinator has already told the
// observers gets its value at once, so a task that starts late is never left waiting.
void AddPreparedObserver(BoundedQueue<int>& queue);

// Sends 1 on every queue added so far, in the order added, and on every queue added later.
void NotifyPreparedObserver();

// Forgets the observers and the report, as at process start. For tests.
void ResetPreparedObservers();

// Waits for one value on queue; false when stop was requested first.
bool RecvUnlessStopped(BoundedQueue<int>& queue, const std::stop_token& stop);

}  // namespace quorvel::fileindex
