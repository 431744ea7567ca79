// The owner of a real loopback TCP connection's client end, from each source and from both.
#include "platform/socket_owner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace quorvel::platform {
namespace {

using ::testing::HasSubstr;

// A connected pair on the loopback address of family (the accepted end is the server's).
class LoopbackConnection {
 public:
  // If a step fails, the constructor returns early and server_ stays -1, which is what ok() tests.
  // No exception is thrown, so the caller has to ask.
  explicit LoopbackConnection(int family) {
    listener_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    client_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage addr{};
    socklen_t len;
    if (family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(&addr);
      // The port stays 0, so the kernel picks a free one at bind.
      in->sin_family = AF_INET;
      in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *in;
    } else {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
      in6->sin6_family = AF_INET6;
      in6->sin6_addr = in6addr_loopback;
      len = sizeof *in6;
    }
    auto* sa = reinterpret_cast<sockaddr*>(&addr);
    // The order matters: getsockname replaces the port 0 in addr with the chosen one, and connect
    // then uses the same addr. The connect completes on this one thread because the kernel
    // finishes the handshake for a listening socket before anybody accepts.
    if (::bind(listener_, sa, len) != 0 || ::listen(listener_, 1) != 0 || ::getsockname(listener_, sa, &len) != 0 ||
        ::connect(client_, sa, len) != 0)
      return;
    server_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  ~LoopbackConnection() {
    for (int fd : {listener_, client_, server_})
      if (fd >= 0) ::close(fd);
  }

  bool ok() const { return server_ >= 0; }
  void CloseClient() {
    ::close(client_);
    // The destructor closes descriptors that are not negative. Without this it would close the
    // same number again, which may belong to another file by then.
    client_ = -1;
  }
  TcpEndpoint ClientEnd() const { return End(client_, ::getsockname); }
  TcpEndpoint ServerEnd() const { return End(server_, ::getsockname); }

 private:
  // The address is asked from the descriptor, so it has to be open. If it cannot be read, the
  // result is a default endpoint.
  static TcpEndpoint End(int fd, int (*name)(int, sockaddr*, socklen_t*)) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    name(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return TcpEndpoint::Of(reinterpret_cast<sockaddr*>(&addr)).value_or(TcpEndpoint{});
  }

  int listener_ = -1, client_ = -1, server_ = -1;
};

using Lookup = std::function<Expected<uid_t>(const TcpEndpoint&, const TcpEndpoint&)>;

// Each source is also tested alone, because in the combined lookup one source could hide the
// failure of the other.
const struct {
  const char* name;
  Lookup lookup;
} kLookups[] = {
    {"netlink", TcpSocketOwnerFromNetlink},
    {"/proc table", TcpSocketOwnerFromTable},
    {"both", TcpSocketOwner},
};

// Both ends of the connection belong to this process, so the answer is known in advance: its
// effective user id. The lookup takes the end in question first and its peer second, and swapping
// them asks for the server's end.
TEST(TcpSocketOwner, FindsTheOwnerOfEachEndOfALoopbackConnection) {
  for (int family : {AF_INET, AF_INET6}) {
    LoopbackConnection connection(family);
    if (!connection.ok()) {
      // Missing IPv6 loopback is accepted as a property of the machine, but a failure for IPv4
      // fails the test.
      EXPECT_EQ(family, AF_INET6) << "no IPv4 loopback connection";
      continue;  // a machine without ::1
    }
    const TcpEndpoint client = connection.ClientEnd();
    const TcpEndpoint server = connection.ServerEnd();
    for (const auto& l : kLookups) {
      SCOPED_TRACE(std::string(l.name) + (family == AF_INET ? " IPv4" : " IPv6"));
      auto owner = l.lookup(client, server);
      ASSERT_TRUE(owner) << owner.error().text;
      EXPECT_EQ(*owner, ::geteuid());
      EXPECT_TRUE(l.lookup(server, client)) << "the server's end is a socket too";
    }
  }
}

// Both cases must end in an error and not in some user id. The table tells them apart by its
// reason, and the combined lookup has to name both sources in its text so that neither failure is
// lost.
TEST(TcpSocketOwner, FindsNoOwnerWhereNoProcessHoldsTheConnection) {
  const struct {
    const char* label;
    bool close_client;
    bool client_on_server_port;  // no such connection; the kernel would give the listener
    const char* reason;
  } cases[] = {
      {"a connection that does not exist", false, true, ": no such socket"},
      {"a client that has closed its end", true, false, ": the socket is closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LoopbackConnection connection(AF_INET);
    ASSERT_TRUE(connection.ok());
    // The address is taken before the close below, since a closed descriptor has none.
    TcpEndpoint client = connection.ClientEnd();
    const TcpEndpoint server = connection.ServerEnd();
    if (c.client_on_server_port) client.port = server.port;
    // The server's end stays open, so the kernel still keeps the client's side of the connection
    // for a while, though no process holds it any more.
    if (c.close_client) connection.CloseClient();

    EXPECT_FALSE(TcpSocketOwnerFromNetlink(client, server));
    auto from_table = TcpSocketOwnerFromTable(client, server);
    ASSERT_FALSE(from_table);
    EXPECT_THAT(from_table.error().text, HasSubstr(c.reason));
    auto both = TcpSocketOwner(client, server);
    ASSERT_FALSE(both);
    EXPECT_THAT(both.error().text, HasSubstr("sock_diag"));
    EXPECT_THAT(both.error().text, HasSubstr("/proc/net/tcp"));
  }
}

}  // namespace
}  // namespace quorvel::platform
