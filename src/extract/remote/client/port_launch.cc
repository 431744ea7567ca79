/*
 * Combines port reservation, process start and readiness wait in a bounded retry loop. An attempt
 * whose program ended gives its port back when the loop goes round, after the kill.
 */
#include "extract/remote/client/port_launch.h"

#include "extract/remote/client/readiness.h"

namespace quorvel::extract::remote::client {

Expected<Instance> StartOnFreePort(const std::string& role, const std::shared_ptr<PortReservations>& ports,
                                   int first_port, const std::function<platform::ChildSpec(int port)>& spec_for,
                                   Clock& clock, std::chrono::milliseconds wait) {
  int from = first_port;
  for (int attempt = 1;; ++attempt) {
    PortReservation port = ReserveFreePort(ports, from);
    auto child = StartRegistered(role, spec_for(port.Port()));
    if (!child) return tl::unexpected(child.error());
    const Readiness ready = WaitUntilListening(**child, port.Port(), clock, wait);
    // If the program on 30011 ends early, the next search begins at 30012. On the third attempt
    // even an ended program is returned as an Instance.
    if (ready == Readiness::kEnded && attempt < kPortAttempts) {
      KillRegistered(role, *child);
      from = port.Port() + 1;
      continue;
    }
    const int number = port.Port();
    return Instance{*child, number, std::move(port)};
  }
}

}  // namespace quorvel::extract::remote::client
