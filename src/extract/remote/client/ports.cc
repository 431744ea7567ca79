#include "extract/remote/client/ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <utility>

namespace quorvel::extract::remote::client {
namespace {

struct Reserved {
  std::mutex mu;  // a leaf: nothing else is locked while it is held
  std::set<int> ports;
};

Reserved& TheReserved() {
  static Reserved r;
  return r;
}

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool CanListen(int port) {
  if (port <= 0 || port > 65535) return false;
  Socket s;
  if (s.fd() < 0) return false;
  sockaddr_in addr = Loopback(port);
  return ::bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(s.fd(), 1) == 0;
}

bool AcceptsConnections(int port) {
  if (port <= 0 || port > 65535) return false;
  Socket s;
  if (s.fd() < 0) return false;
  sockaddr_in addr = Loopback(port);
  int rc;
  do {
    rc = ::connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

PortReservation::PortReservation(PortReservation&& other) noexcept
    : port_(other.port_), held_(std::exchange(other.held_, false)) {}

PortReservation& PortReservation::operator=(PortReservation&& other) noexcept {
  if (this != &other) {
    Release();
    port_ = other.port_;
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

PortReservation::~PortReservation() { Release(); }

void PortReservation::Release() {
  if (!held_) return;
  Reserved& r = TheReserved();
  std::lock_guard lk(r.mu);
  r.ports.erase(port_);
  held_ = false;
}

PortReservation ReserveFreePort(int first, int tries) {
  Reserved& r = TheReserved();
  std::lock_guard lk(r.mu);
  int port = first;
  for (int i = 0; i < tries; ++i) {
    port = first + i;
    if (r.ports.count(port) == 0 && CanListen(port)) {
      r.ports.insert(port);
      return PortReservation(port, true);
    }
  }
  return PortReservation(port, false);
}

std::set<int> ReservedPorts() {
  Reserved& r = TheReserved();
  std::lock_guard lk(r.mu);
  return r.ports;
}

}  // namespace quorvel::extract::remote::client
