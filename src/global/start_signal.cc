/*
 * Queues a start value without waiting; a full queue is only logged.
 */
#include "global/start_signal.h"

#include "global/messages.h"
#include "util/log/log.h"

namespace quorvel::global {

void StartSignal::EnableSysIndexStart() {
  if (!queue_.TrySend(1)) LOGD(msg::kStartSignalFull);
}

}  // namespace quorvel::global
