#include "util/http/listener.h"

#include <gtest/gtest.h>

#include <vector>

#include "util/http/busy_port.h"

namespace quorvel::http {
namespace {

using quorvel::testing::CanBind;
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

}  // namespace
}  // namespace quorvel::http
