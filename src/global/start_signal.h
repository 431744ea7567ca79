#pragma once
// The start signal with which the user interface lets indexing begin.
#include "util/common/bounded_queue.h"

namespace quorvel::global {

// Room for 100 values.
BoundedQueue<int>& StartSignal();

// Sends 1 on StartSignal. Never blocks: when 100 values are pending the new one is dropped, as
// one pending start does what a hundred would.
void EnableSysIndexStart();

// Waits for one value on StartSignal and takes it.
void CheckSysIndexStart();

}  // namespace quorvel::global
