#pragma once
// Loopback ports for the helper programs that get their port on the command line.
//
// A port handed to a program stays reserved in this process until the program is killed, so a
// second search (another helper starting before the first one listens) never picks it too.
#include <set>

namespace quorvel::extract::remote::client {

// True when a TCP listener can be opened on 127.0.0.1:port right now (the listener is closed
// again at once). Address and port are never shared (no SO_REUSEADDR or SO_REUSEPORT).
bool CanListen(int port);

// True when something accepts a TCP connection on 127.0.0.1:port.
bool AcceptsConnections(int port);

// True when the process pid itself holds a socket listening on 127.0.0.1:port (or on every
// address at that port). Another program that took the port first does not count.
bool ListensOn(int pid, int port);

// A port held for one helper program; released when destroyed (movable, not copyable).
class PortReservation {
 public:
  PortReservation() = default;
  PortReservation(PortReservation&& other) noexcept;
  PortReservation& operator=(PortReservation&& other) noexcept;
  PortReservation(const PortReservation&) = delete;
  PortReservation& operator=(const PortReservation&) = delete;
  ~PortReservation();

  int Port() const { return port_; }

 private:
  friend PortReservation ReserveFreePort(int first, int tries);
  explicit PortReservation(int port, bool held) : port_(port), held_(held) {}
  void Release();

  int port_ = 0;
  bool held_ = false;
};

// The first of first, first + 1, ... (at most tries ports) that this process has not reserved
// and that CanListen, reserved. When none qualifies, the last port tried is given all the same
// (then not reserved).
PortReservation ReserveFreePort(int first, int tries = 10000);

// The ports reserved now, for tests.
std::set<int> ReservedPorts();

}  // namespace quorvel::extract::remote::client
