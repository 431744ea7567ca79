#include "extract/remote/client/readiness.h"

#include "extract/remote/client/ports.h"

namespace quorvel::extract::remote::client {

bool WaitUntilListening(platform::ChildProcess& child, int port, Clock& clock, std::chrono::milliseconds bound) {
  const auto deadline = clock.Now() + bound;
  for (;;) {
    if (AcceptsConnections(port)) return true;
    if (!child.Running() || clock.Now() >= deadline) return false;
    clock.SleepFor(kPollInterval);
  }
}

}  // namespace quorvel::extract::remote::client
