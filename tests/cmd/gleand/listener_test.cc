/*
 * Checks that ListenOnFirstFreePort passes over an occupied port and that it fails with an error
 * naming the port when its tries run out. Both tests take a port with HoldPortWithFreeNext and
 * keep that socket in scope during the call, so the port stays occupied.
 */
#include "cmd/gleand/listener.h"

#include <gtest/gtest.h>

#include "util/http/busy_port.h"

namespace quorvel::gleand {
namespace {

using Poco::Net::ServerSocket;
using quorvel::testing::CanBind;

// A port held by a socket that allows sharing it (SO_REUSEADDR and SO_REUSEPORT), with the port
// after it free.
struct SharedHeldPort {
  ServerSocket socket;
  int port = 0;
};

// Returns the pair through a parameter because ASSERT_TRUE and FAIL need a void function. They
// leave only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
void HoldPortWithFreeNext(SharedHeldPort& held) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    auto s = quorvel::testing::HoldSharedPort(0);
    ASSERT_TRUE(s) << "no port to hold";
    const int port = s->address().port();
    // Port 65535 has no successor, so the bound comes before the CanBind test.
    if (port < 65535 && CanBind(port + 1)) {
      held.socket = *s;
      held.port = port;
      return;
    }
  }
  FAIL() << "no pair of free ports found";
}

TEST(ListenOnFirstFreePort, SkipsAPortThatIsTakenEvenIfItsHolderWouldShareIt) {
  SharedHeldPort held;
  ASSERT_NO_FATAL_FAILURE(HoldPortWithFreeNext(held));

  auto listener = ListenOnFirstFreePort("127.0.0.1", held.port, 3);
  ASSERT_TRUE(listener) << listener.error().text;
  EXPECT_EQ(listener->port, held.port + 1);
  EXPECT_EQ(listener->socket.address().toString(), "127.0.0.1:" + std::to_string(held.port + 1));
}

TEST(ListenOnFirstFreePort, ReportsTheLastErrorWhenEveryPortIsTaken) {
  SharedHeldPort held;
  ASSERT_NO_FATAL_FAILURE(HoldPortWithFreeNext(held));

  // With one port to try, the free port after it is out of reach.
  auto listener = ListenOnFirstFreePort("127.0.0.1", held.port, 1);
  ASSERT_FALSE(listener);
  EXPECT_NE(listener.error().text.find("127.0.0.1:" + std::to_string(held.port)), std::string::npos)
      << listener.error().text;
}

}  // namespace
}  // namespace quorvel::gleand
