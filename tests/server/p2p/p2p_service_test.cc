/*
 * Checks the text rule that turns the app server's address into the signal server's: "http"
 * becomes "ws", so "https" becomes "wss", and "/rtc" is appended without tidying a trailing slash
 * or rejecting a non-URL.
 */
#include "server/p2p/p2p_service.h"

#include <gtest/gtest.h>

namespace quorvel::p2p {
namespace {

TEST(SignalServerUrlTest, HttpBecomesWsAndRtcIsAppended) {
  struct Case {
    std::string app_server, want;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8890", "ws://127.0.0.1:8890/rtc"},
      {"https://signal.example", "wss://signal.example/rtc"},
      {"http://signal.example/", "ws://signal.example//rtc"},
      {"http://httpbin/", "ws://wsbin//rtc"},  // every "http" is replaced
      {"0", "0/rtc"},                          // the default: no WebSocket address
  };
  for (const auto& c : cases) EXPECT_EQ(SignalServerUrlOf(c.app_server), c.want) << c.app_server;
}

}  // namespace
}  // namespace quorvel::p2p
