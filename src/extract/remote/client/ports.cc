/*
 * Answers whether a loopback port can be opened and whether a given process listens on it. The
 * first is tried out with a real bind and listen; the second matches socket inodes from the
 * kernel's TCP table against the process's open descriptors. No state is kept, and an answer
 * describes only the moment of the call.
 */
#include "extract/remote/client/ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/tcp_table.h"

namespace quorvel::extract::remote::client {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Owns the descriptor, so that each return path of CanListen closes it. SOCK_CLOEXEC keeps a
// program executed meanwhile from inheriting it and holding the port.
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

namespace {

// The inodes of the sockets listening on 127.0.0.1:port or 0.0.0.0:port (/proc/net/tcp).
std::vector<unsigned long> ListeningInodes(int port) {
  std::vector<unsigned long> inodes;
  const auto rows = platform::ReadTcpTable(AF_INET);
  if (!rows || port <= 0 || port > 65535) return inodes;
  // The address is passed in network byte order, the port in host order.
  const platform::TcpEndpoint any = platform::TcpEndpoint::Ipv4(htonl(INADDR_ANY), static_cast<std::uint16_t>(port));
  const platform::TcpEndpoint loopback =
      platform::TcpEndpoint::Ipv4(htonl(INADDR_LOOPBACK), static_cast<std::uint16_t>(port));
  for (const platform::TcpTableRow& row : *rows)
    if (row.state == platform::kTcpListen && (row.local == any || row.local == loopback)) inodes.push_back(row.inode);
  return inodes;
}

}  // namespace

// If the table lists inode 48213 for the port, a descriptor link reading "socket:[48213]" makes
// this true. A process whose fd folder cannot be opened counts as not listening.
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
    // readlink adds no terminator, hence the byte kept spare above. Entries that are not links,
    // such as "." and "..", fail here and are skipped.
    if (n <= 0) continue;
    target[n] = '\0';
    unsigned long inode = 0;
    if (std::sscanf(target, "socket:[%lu]", &inode) != 1) continue;
    for (unsigned long i : inodes) owned = owned || i == inode;
  }
  ::closedir(dir);
  return owned;
}

}  // namespace quorvel::extract::remote::client
