/*
 * Hands out ports as move-only holds on a shared set: ReserveFreePort inserts a number and the
 * hold's destructor erases it. The set's mutex covers both steps.
 */
#include "extract/remote/client/port_reservations.h"

#include <utility>

#include "extract/remote/client/ports.h"

namespace quorvel::extract::remote::client {

// The emptied ports_ marks the source as holding nothing, so its destructor does not release the
// port that moved here.
PortReservation::PortReservation(PortReservation&& other) noexcept
    : ports_(std::move(other.ports_)), port_(other.port_) {}

PortReservation& PortReservation::operator=(PortReservation&& other) noexcept {
  if (this != &other) {
    Release();
    ports_ = std::move(other.ports_);
    port_ = other.port_;
  }
  return *this;
}

PortReservation::~PortReservation() { Release(); }

void PortReservation::Release() {
  if (!ports_) return;
  {
    std::lock_guard lk(ports_->mu_);
    ports_->ports_.erase(port_);
  }
  // Dropped only after the lock is gone, because this may be the last reference and destroy the
  // mutex.
  ports_.reset();
}

std::set<int> PortReservations::Ports() const {
  std::lock_guard lk(mu_);
  return ports_;
}

PortReservation ReserveFreePort(const std::shared_ptr<PortReservations>& ports, int first, int tries) {
  // The test and the insertion happen under one lock, so two searches never pick one port.
  std::lock_guard lk(ports->mu_);
  int port = first;
  for (int i = 0; i < tries; ++i) {
    port = first + i;
    if (ports->ports_.count(port) == 0 && CanListen(port)) {
      ports->ports_.insert(port);
      return PortReservation(ports, port);
    }
  }
  // With first 30011 and tries 3, this gives 30013 unheld.
  PortReservation unheld;
  unheld.port_ = port;
  return unheld;
}

}  // namespace quorvel::extract::remote::client
