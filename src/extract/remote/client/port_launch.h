#pragma once
// The start of a helper program that gets its port on the command line.
#include <chrono>
#include <functional>
#include <memory>

#include "extract/remote/client/port_reservations.h"
#include "extract/remote/client/supervisor.h"
#include "util/base/clock.h"

namespace quorvel::extract::remote::client {

// Starts of a program that ended before it listened (another program took the port between the
// search and its bind), each on the next free port, before the start is left as it is.
inline constexpr int kPortAttempts = 3;

// Reserves in ports the first free port from first_port on, starts spec_for(port) as role, and
// gives it up to wait to listen there. A program that never listens is left running: the first
// request then fails and starts it again.
Expected<Instance> StartOnFreePort(const std::string& role, const std::shared_ptr<PortReservations>& ports,
                                   int first_port, const std::function<platform::ChildSpec(int port)>& spec_for,
                                   Clock& clock, std::chrono::milliseconds wait);

}  // namespace quorvel::extract::remote::client
