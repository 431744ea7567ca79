/*
 * Polls the shared request count, reading it once per round so the tested and logged values agree.
 */
#include "global/in_flight.h"

#include <chrono>

#include "global/messages.h"
#include "util/log/log.h"

namespace quorvel::global {

void InFlightRequests::WaitReq(Clock& clock) const {
  for (std::int32_t n = ReqNumLoad(); n != 0; n = ReqNumLoad()) {
    LOGD(msg::kSleep, n);
    clock.SleepFor(std::chrono::seconds(1));
  }
}

}  // namespace quorvel::global
