#include "global/in_flight.h"

#include <chrono>

#include "global/messages.h"
#include "util/log/log.h"

namespace quorvel::global {

std::atomic<std::int32_t> InFlightRequests{0};

void ReqNumIncrease() { InFlightRequests.fetch_add(1); }
void ReqNumDecrease() { InFlightRequests.fetch_sub(1); }
std::int32_t ReqNumLoad() { return InFlightRequests.load(); }

void WaitReq(Clock& clock) {
  for (std::int32_t n = ReqNumLoad(); n != 0; n = ReqNumLoad()) {
    LOGD(msg::kSleep, n);
    clock.SleepFor(std::chrono::seconds(1));
  }
}

}  // namespace quorvel::global
