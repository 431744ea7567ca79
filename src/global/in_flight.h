#pragma once
// The LAN requests being served: indexing yields to remote users while any is in flight.
#include <atomic>
#include <cstdint>

#include "util/common/clock.h"

namespace quorvel::global {

// LAN requests that passed the LAN server's checks and are being served; touched only
// atomically.
extern std::atomic<std::int32_t> InFlightRequests;

void ReqNumIncrease();
void ReqNumDecrease();
std::int32_t ReqNumLoad();

// Returns when no LAN request is in flight, looking again every second meanwhile.
void WaitReq(Clock& clock = RealClock());

}  // namespace quorvel::global
