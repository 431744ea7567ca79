#include "extract/remote/client/ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

namespace {

// The inodes of the sockets listening on 127.0.0.1:port or 0.0.0.0:port (/proc/net/tcp).
std::vector<unsigned long> ListeningInodes(int port) {
  std::vector<unsigned long> inodes;
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    unsigned address = 0, local_port = 0, state = 0;
    unsigned long inode = 0;
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    if (std::sscanf(line.c_str(), " %*d: %8X:%4X %*8X:%*4X %2X %*8X:%*8X %*2X:%*8X %*8X %*u %*d %lu", &address,
                    &local_port, &state, &inode) != 4)
      continue;
    const bool loopback_or_any = address == 0 || address == htonl(INADDR_LOOPBACK);
    if (state == 0x0A && static_cast<int>(local_port) == port && loopback_or_any) inodes.push_back(inode);
  }
  return inodes;
}

}  // namespace

bool ListensOn(int pid, int port) {
  const std::vector<unsigned long> inodes = ListeningInodes(port);
  if (inodes.empty()) return false;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool owned = false;
  while (dirent* e = ::readdir(dir)) {
    char target[64];
    const ssize_t n = ::readlink((folder + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    unsigned long inode = 0;
    if (std::sscanf(target, "socket:[%lu]", &inode) != 1) continue;
    for (unsigned long i : inodes) owned = owned || i == inode;
  }
  ::closedir(dir);
  return owned;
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
