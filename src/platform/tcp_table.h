#pragma once
// The kernel's tables of TCP sockets, /proc/net/tcp and /proc/net/tcp6: one row per socket of
// this network namespace with its two endpoints, state, owner and inode.
#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "util/base/error.h"

namespace quorvel::platform {

// One end of a TCP connection.
struct TcpEndpoint {
  int family = AF_INET;                      // AF_INET or AF_INET6
  std::array<unsigned char, 16> address{};   // network byte order; IPv4 fills the first 4 bytes
  std::uint16_t port = 0;                    // host byte order

  bool operator==(const TcpEndpoint&) const = default;

  // An AF_INET or AF_INET6 socket address; none for any other family.
  static std::optional<TcpEndpoint> Of(const sockaddr* addr);
  static TcpEndpoint Ipv4(std::uint32_t address_network_order, std::uint16_t port);
};

// The kernel's numbers for the states a row can be in.
inline constexpr int kTcpEstablished = 0x01;
inline constexpr int kTcpTimeWait = 0x06;
inline constexpr int kTcpListen = 0x0A;

struct TcpTableRow {
  TcpEndpoint local;
  TcpEndpoint remote;
  int state = 0;
  uid_t uid = 0;
  unsigned long inode = 0;  // 0 for a socket no descriptor holds any more (TIME_WAIT)

  bool operator==(const TcpTableRow&) const = default;
};

// The rows of a table's text (family AF_INET for /proc/net/tcp, AF_INET6 for tcp6); the heading
// and any line that does not read as a row are skipped.
std::vector<TcpTableRow> ParseTcpTable(std::string_view text, int family);

// The rows of /proc/net/tcp (AF_INET) or /proc/net/tcp6 (AF_INET6); fails with
// "read /proc/net/tcp: <reason>" when the file cannot be read.
Expected<std::vector<TcpTableRow>> ReadTcpTable(int family);

}  // namespace quorvel::platform
