// The TCP tables of /proc: their text read row by row, and real sockets found in them.
#include "platform/tcp_table.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quorvel::platform {
namespace {

// inet_pton leaves the address in network byte order, while the port is passed as an ordinary
// number.
TcpEndpoint V4(const char* dotted, std::uint16_t port) {
  in_addr a{};
  ::inet_pton(AF_INET, dotted, &a);
  return TcpEndpoint::Ipv4(a.s_addr, port);
}

// The sixteen bytes are written straight into the endpoint, in network byte order as well.
TcpEndpoint V6(const char* text, std::uint16_t port) {
  TcpEndpoint e;
  e.family = AF_INET6;
  ::inet_pton(AF_INET6, text, e.address.data());
  e.port = port;
  return e;
}

TEST(ParseTcpTable, ReadsEndpointsStateOwnerAndInode) {
  const std::string v4 =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 6147 1 "
      "00000000802c448d 100 0 0 10 0\n"
      "   1: 0100007F:B6D6 0200007F:520B 06 00000000:00000000 03:000014BA 00000000     0        0 0 3 "
      "00000000d395d7b9\n"
      "   2: garbage that is no row\n"
      "   3: 0100007F:B6D6 0200007F:520B 01\n";
  // An IPv6 address is four such words. Only the last is set, and 01000000 there means ::1. The
  // ports 1F91 and C350 are 8081 and 50000.
  const std::string v6 =
      "  sl  local_address                         remote_address                        st ...\n"
      "   0: 00000000000000000000000001000000:1F91 00000000000000000000000001000000:C350 01 00000000:00000000 "
      "00:00000000 00000000  1001        0 99 1 0000000000000000 20 4 30 10 -1\n";

  const struct {
    const char* label;
    // This is a reference, so the sample texts have to outlive the table, as the two locals above
    // do.
    const std::string& text;
    int family;
    std::vector<TcpTableRow> rows;
  } cases[] = {
      {"IPv4: a listener and a connection in TIME_WAIT; lines that are no rows skipped",
       v4,
       AF_INET,
       {{V4("127.0.0.1", 8080), V4("0.0.0.0", 0), kTcpListen, 1000, 6147},
        {V4("127.0.0.1", 0xB6D6), V4("127.0.0.2", 0x520B), kTcpTimeWait, 0, 0}}},
      {"IPv6: a connection", v6, AF_INET6, {{V6("::1", 8081), V6("::1", 50000), kTcpEstablished, 1001, 99}}},
      {"IPv6 rows read as IPv4", v6, AF_INET, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTcpTable(c.text, c.family), c.rows) << c.label;
}

TEST(ReadTcpTable, FindsALiveListenerWithItsOwnerAndInode) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  // The socket was bound to port 0, so the port to search for is known only after this call.
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  char link[64] = {};
  // The link of a socket descriptor reads "socket:[inode]", which gives a second source for the
  // inode. readlink does not terminate the text; the zeroed buffer and the byte held back do.
  ASSERT_GT(::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1), 0);

  auto rows = ReadTcpTable(AF_INET);
  ASSERT_TRUE(rows) << rows.error().text;
  const TcpEndpoint self = *TcpEndpoint::Of(reinterpret_cast<sockaddr*>(&addr));
  int found = 0;
  for (const auto& row : *rows) {
    if (row.local != self) continue;
    ++found;
    EXPECT_EQ(row.state, kTcpListen);
    EXPECT_EQ(row.uid, ::geteuid());
    EXPECT_EQ("socket:[" + std::to_string(row.inode) + "]", link);
  }
  // A listener has one row, so neither a missing nor a repeated row passes.
  EXPECT_EQ(found, 1);
  ::close(fd);
}

}  // namespace
}  // namespace quorvel::platform
