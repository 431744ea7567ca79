#pragma once
// The LAN requests being served: indexing yields to remote users while any is in flight. One
// per service, owned by its composition root; the count is touched only atomically.
#include <atomic>
#include <cstdint>

#include "util/base/clock.h"

namespace quorvel::global {

class InFlightRequests {
 public:
  // A LAN request passed the LAN server's checks / ended.
  void ReqNumIncrease() { count_.fetch_add(1); }
  void ReqNumDecrease() { count_.fetch_sub(1); }
  std::int32_t ReqNumLoad() const { return count_.load(); }

  // Returns when no LAN request is in flight, looking again every second meanwhile.
  void WaitReq(Clock& clock = RealClock()) const;

 private:
  std::atomic<std::int32_t> count_{0};
};

}  // namespace quorvel::global
