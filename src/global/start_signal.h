#pragma once
// The start signal with which the user interface lets indexing begin. One per service, owned by
// its composition root; the queue guards itself.
#include "util/common/bounded_queue.h"

namespace quorvel::global {

class StartSignal {
 public:
  // Sends 1. Never blocks: when 100 values are pending the new one is dropped, as one pending
  // start does what a hundred would.
  void EnableSysIndexStart();

  // Waits for one value and takes it.
  void CheckSysIndexStart() { queue_.Recv(); }

  // The queue itself, for a task that waits on it alongside its stop request.
  BoundedQueue<int>& Queue() { return queue_; }

 private:
  BoundedQueue<int> queue_{100};
};

}  // namespace quorvel::global
