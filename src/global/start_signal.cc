#include "global/start_signal.h"

#include "global/messages.h"
#include "util/log/log.h"

namespace quorvel::global {

BoundedQueue<int>& StartSignal() {
  static BoundedQueue<int> queue(100);
  return queue;
}

void EnableSysIndexStart() {
  if (!StartSignal().TrySend(1)) LOGD(msg::kStartSignalFull);
}

void CheckSysIndexStart() { StartSignal().Recv(); }

}  // namespace quorvel::global
