/*
 * Checks how a listening port is chosen: PortOfTry turns a try number into a port, and
 * ListenOnFirstFreePort walks those tries until one can be bound. The listening tests occupy ports
 * with real sockets, so `held` must stay alive until the call under test has returned.
 */
#include "server/local/port_choice.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "util/http/busy_port.h"

namespace quorvel::server::local {
namespace {

using Poco::Net::ServerSocket;

// Try i lies i * (i + 1) / 2 above the start: try 4 is 10002 + 10 = 10012. Try 333 gives 65613,
// past the last valid port 65535, and is neither clamped nor wrapped.
TEST(PortOfTry, FollowsTheGrowingSteps) {
  const struct {
    int i;
    long port;
  } cases[] = {{0, 10002}, {1, 10003}, {2, 10005}, {3, 10008}, {4, 10012}, {332, 65280}, {333, 65613}, {10000, 50015002}};
  for (const auto& c : cases) EXPECT_EQ(PortOfTry(c.i), c.port) << "try " << c.i;
}

// Holds a port the way another program would (with sharing allowed, which must not help us).
bool Hold(std::vector<ServerSocket>& held, long port) {
  auto s = quorvel::testing::HoldSharedPort(port);
  if (s) held.push_back(*s);
  return s.has_value();
}

bool Free(long port) { return quorvel::testing::CanBind(port); }

// A start for the sequence above the kernel's ephemeral ports, where tries 0 to 3 are free now.
int FreeBase() {
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> pick(61000, 65000);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int base = pick(rng);
    // Offsets 0, 1, 3 and 6 are tries 0 to 3. This is a probe and reserves nothing.
    if (Free(base) && Free(base + 1) && Free(base + 3) && Free(base + 6)) return base;
  }
  return 0;
}

TEST(ListenOnFirstFreePort, SkipsBusyPortsAlongTheSequence) {
  const struct {
    const char* label;
    std::vector<int> busy_tries;
    int expected_try;
  } cases[] = {
      {"first free", {}, 0},
      {"first busy", {0}, 1},
      {"first two busy", {0, 1}, 2},   // 10002, 10003 busy: 10005
      {"first three busy", {0, 1, 2}, 3},  // then 10008, not 10006
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const int base = FreeBase();
    ASSERT_NE(base, 0) << "no free ports to test with";
    std::vector<ServerSocket> held;
    for (int t : c.busy_tries) ASSERT_TRUE(Hold(held, PortOfTry(t, base)));
    auto listener = ListenOnFirstFreePort("127.0.0.1", base, 10);
    ASSERT_TRUE(listener) << listener.error().text;
    EXPECT_EQ(listener->port, PortOfTry(c.expected_try, base));
    EXPECT_EQ(listener->socket.address().toString(), "127.0.0.1:" + std::to_string(listener->port));
  }
}

TEST(ListenOnFirstFreePort, FailsWhenEveryValidPortIsBusyAndTheRestAreOutOfRange) {
  // From 65530 the tries are 65530, 65531, 65533, then 65536 and up: no valid port.
  std::vector<ServerSocket> held;
  // Hold may fail here: a port that another process already has is just as busy, which the next
  // loop confirms.
  for (long port : {65530L, 65531L, 65533L}) Hold(held, port);
  for (long port : {65530L, 65531L, 65533L}) ASSERT_FALSE(Free(port)) << port << " is still free";

  auto listener = ListenOnFirstFreePort("127.0.0.1", 65530, 10001);
  ASSERT_FALSE(listener);
  // With 10001 tries the last is number 10000, so the message names 65530 + 50005000 = 50070530.
  EXPECT_EQ(listener.error().text, "listen tcp 127.0.0.1:" + std::to_string(PortOfTry(10000, 65530)) + ": invalid port");
}

}  // namespace
}  // namespace quorvel::server::local
