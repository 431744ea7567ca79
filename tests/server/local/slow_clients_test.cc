// 200 slow clients against the local API's server over real HTTP on 127.0.0.1: the owner's
// request is still answered, and the slow connections are closed at the head deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "http_client.h"
#include "server/local/local_server.h"
#include "support/eventually.h"
#include "util/http/slow_clients.h"

namespace quorvel::server::local {
namespace {

using namespace std::chrono_literals;
using controller::Reply;
using controller::Request;
using quorvel::testing::Eventually;
using quorvel::testing::SlowClients;

TEST(LocalServerSlowClients, AnswersTheOwnerWhile200SlowClientsAreConnected) {
  ServerOptions options;
  options.max_body_bytes = 1024;
  auto server = LocalServer::Listen(
      RouteTable({Route{"POST", "/echo", Envelope::kFull,
                        [](const Request& r) { return Reply{200, "text/plain", "echo " + r.body, {}}; }, {}}}),
      options);
  ASSERT_TRUE(server) << server.error().text;
  (*server)->Start();
  const int port = (*server)->Port();

  // Each sends a header line every second: always well within any per-read time-out, never a
  // whole head.
  SlowClients slow(port, 200, 1s);
  std::this_thread::sleep_for(1500ms);
  ASSERT_EQ(slow.StillOpen(), 200) << "slow connections ended before the head deadline";

  const auto start = std::chrono::steady_clock::now();
  const auto reply = testing::Post(port, "/echo", "owner");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "echo owner");
  EXPECT_LT(took, 1s) << "the owner's request waited behind the slow clients";

  // The head deadline is 5 s from the accept; a second of slack for the closing itself.
  ASSERT_TRUE(Eventually([&] { return slow.StillOpen() == 0; }, 20s)) << slow.StillOpen() << " still open";
  EXPECT_GE(slow.LinesSent(), 3);
  EXPECT_LT(slow.LongestOpen(), 6500ms);
}

}  // namespace
}  // namespace quorvel::server::local
