#pragma once
// Loopback ports handed to the helper programs that get their port on the command line (vellumd,
// lensd). A port stays reserved until its program is killed, so that a second search (another
// helper starting before the first one listens) never picks it too. The clients of one service
// share one PortReservations.
#include <memory>
#include <mutex>
#include <set>

namespace quorvel::extract::remote::client {

class PortReservations;

// A port held for one helper program; released when destroyed (movable, not copyable). It keeps
// its set alive, so it may outlive the client that reserved it.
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
  friend PortReservation ReserveFreePort(const std::shared_ptr<PortReservations>& ports, int first, int tries);
  PortReservation(std::shared_ptr<PortReservations> ports, int port) : ports_(std::move(ports)), port_(port) {}
  void Release();

  std::shared_ptr<PortReservations> ports_;  // null when the port is not held
  int port_ = 0;
};

class PortReservations {
 public:
  // The ports reserved now.
  std::set<int> Ports() const;

 private:
  friend class PortReservation;
  friend PortReservation ReserveFreePort(const std::shared_ptr<PortReservations>& ports, int first, int tries);

  mutable std::mutex mu_;  // guards ports_; a leaf: nothing else is locked while it is held
  std::set<int> ports_;
};

// The first of first, first + 1, ... (at most tries ports) that ports does not hold and that
// CanListen, reserved in ports. When none qualifies, the last port tried is given all the same
// (then not reserved).
PortReservation ReserveFreePort(const std::shared_ptr<PortReservations>& ports, int first, int tries = 10000);

}  // namespace quorvel::extract::remote::client
