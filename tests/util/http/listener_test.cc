#include "util/http/listener.h"

#include <gtest/gtest.h>

#include <vector>

#include <Poco/Net/StreamSocket.h>

#include "platform/tcp_table.h"
#include "support/eventually.h"
#include "util/http/busy_port.h"
#include "util/http/server.h"
#include "util/http/single_route.h"

namespace quorvel::http {
namespace {

using quorvel::testing::CanBind;
using quorvel::testing::Eventually;
using quorvel::testing::HoldSharedPort;

// A port the kernel just handed out and let go of: free now.
long FreePort() {
  auto s = HoldSharedPort(0);
  return s ? s->address().port() : 0;
}

TEST(ListenOnFirstFreePort, TakesTheFirstValidFreePortOfTheSequence) {
  const long free_port = FreePort();
  ASSERT_NE(free_port, 0);
  auto held = HoldSharedPort(0);
  ASSERT_TRUE(held);
  const long held_port = held->address().port();

  const struct {
    const char* label;
    std::vector<long> ports;
  } cases[] = {
      {"free first", {free_port, held_port}},
      {"out of range before", {0, -1, 65536, free_port}},
      {"held with sharing before", {held_port, free_port}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto listener = ListenOnFirstFreePort("127.0.0.1", static_cast<int>(c.ports.size()),
                                          [&](int i) { return c.ports[static_cast<std::size_t>(i)]; });
    ASSERT_TRUE(listener) << listener.error().text;
    EXPECT_EQ(listener->port, free_port);
    EXPECT_EQ(listener->socket.address().toString(), "127.0.0.1:" + std::to_string(free_port));
    EXPECT_FALSE(CanBind(free_port)) << "the port is not held";
  }
}

TEST(ListenOnFirstFreePort, FailsWithTheLastTrysError) {
  auto held = HoldSharedPort(0);
  ASSERT_TRUE(held);
  const long held_port = held->address().port();

  const struct {
    std::vector<long> ports;
    std::string error_start;
  } cases[] = {
      {{}, "no port to try"},
      {{held_port, 70000}, "listen tcp 127.0.0.1:70000: invalid port"},
      {{70000, held_port}, "listen tcp 127.0.0.1:" + std::to_string(held_port) + ": "},
  };
  for (const auto& c : cases) {
    auto listener = ListenOnFirstFreePort("127.0.0.1", static_cast<int>(c.ports.size()),
                                          [&](int i) { return c.ports[static_cast<std::size_t>(i)]; });
    ASSERT_FALSE(listener);
    EXPECT_EQ(listener.error().text.rfind(c.error_start, 0), 0u) << listener.error().text;
  }
  auto single = ListenOn("127.0.0.1", held_port);
  ASSERT_FALSE(single);
  EXPECT_EQ(single.error().text.rfind("listen tcp 127.0.0.1:" + std::to_string(held_port) + ": ", 0), 0u);
}

// Whether a connection whose own end is 127.0.0.1:port sits in TIME_WAIT.
bool TimeWaitOn(long port) {
  auto rows = platform::ReadTcpTable(AF_INET);
  if (!rows) return false;
  for (const auto& row : *rows)
    if (row.state == platform::kTcpTimeWait && row.local.port == port) return true;
  return false;
}

TEST(ListenOn, BindsAtOnceOverTheLastServersConnectionsInTimeWait) {
  long port = 0;
  {
    // Ports of this test alone (below the ephemeral range, apart from the other tests' ranges), so
    // nothing else takes the port between the first server's end and the restart.
    auto first = ListenOnFirstFreePort("127.0.0.1", 200, [](int i) { return 31000L + 7 * i; });
    ASSERT_TRUE(first) << first.error().text;
    port = first->port;
    Server server("test-restart", first->socket, SinglePostRoute("/do", 8, [](const std::string&) { return "done"; }),
                  ServerSizes{.min_threads = 1, .max_threads = 2, .max_queued = 4});
    server.Start();
    // The server closes first after its reply to "Connection: close", and only then the client,
    // once it has read to the end: the server's end waits in TIME_WAIT.
    Poco::Net::StreamSocket client(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)));
    const std::string request = "POST /do HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    client.sendBytes(request.data(), static_cast<int>(request.size()));
    std::string reply;
    char buf[1024];
    for (int n; (n = client.receiveBytes(buf, sizeof buf)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
    EXPECT_EQ(reply.substr(reply.size() - 4), "done");
    client.close();
    ASSERT_TRUE(Eventually([&] { return TimeWaitOn(port); }));
  }
  ASSERT_TRUE(TimeWaitOn(port));
  EXPECT_FALSE(CanBind(port)) << "without SO_REUSEADDR the port would still be taken";

  auto restarted = ListenOn("127.0.0.1", port);
  ASSERT_TRUE(restarted) << restarted.error().text;
  EXPECT_EQ(restarted->port, port);
  EXPECT_FALSE(HoldSharedPort(port)) << "a listener never shares its port";
}

}  // namespace
}  // namespace quorvel::http
