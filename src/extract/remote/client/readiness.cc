/*
 * Polls the child and the clock until one of three outcomes settles the wait.
 */
#include "extract/remote/client/readiness.h"

#include "extract/remote/client/ports.h"

namespace quorvel::extract::remote::client {

Readiness WaitUntilListening(platform::ChildProcess& child, int port, Clock& clock, std::chrono::milliseconds bound) {
  const auto deadline = clock.Now() + bound;
  for (;;) {
    // Checked before the deadline, so even a bound of zero gets one look, and a final look follows
    // the last sleep.
    if (ListensOn(child.Pid(), port)) return Readiness::kListening;
    if (!child.Running()) return Readiness::kEnded;
    if (clock.Now() >= deadline) return Readiness::kTimedOut;
    clock.SleepFor(kPollInterval);
  }
}

}  // namespace quorvel::extract::remote::client
