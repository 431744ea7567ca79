// The local API's server serves only clients of its own account (and root): servers and clients
// in child processes that run as throwaway accounts, over real HTTP on 127.0.0.1. Needs root to
// make the accounts; a route of the test's own keeps it apart from the API's handlers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/local/local_server.h"
#include "support/scratch_dir.h"
#include "util/http/messages.h"
#include "util/http/other_users.h"

namespace quorvel::server::local {
namespace {

using namespace quorvel::testing;
using ::testing::HasSubstr;

std::unique_ptr<LocalServer> StartPingServer() {
  RouteTable routes({Route{"GET", "/ping", Envelope::kFull,
                           [](const controller::Request&) { return controller::Reply{200, "text/plain", "pong", {}}; },
                           {}}});
  auto server = LocalServer::Listen(std::move(routes));
  if (!server) return nullptr;
  (*server)->Start();
  return std::move(*server);
}

TEST(LocalServerPeers, ServesOnlyItsOwnAccountAndRoot) {
  if (const std::string why = WhyNoThrowawayAccounts(); !why.empty()) GTEST_SKIP() << why;
  ThrowawayAccount owner;
  ThrowawayAccount other;
  ScratchDir dir;
  owner.Own(dir.path());
  // Forked before this process starts a thread of its own.
  const ServerAs owners_server(owner.account(), dir / "log", [](std::shared_ptr<void>& keep) {
    auto server = StartPingServer();
    const int port = server ? server->Port() : 0;
    keep = std::move(server);
    return port;
  });
  const int owners_port = owners_server.Port();
  ASSERT_GT(owners_port, 0) << "the owner's server did not start: " << ReadText(dir / "log");
  auto roots_server = StartPingServer();
  ASSERT_TRUE(roots_server);
  const int roots_port = roots_server->Port();

  const PeerCase cases[] = {
      {"root's server, root", kRootAccount, roots_port, true},
      {"root's server, another account", other.account(), roots_port, false},
      {"owner's server, owner", owner.account(), owners_port, true},
      {"owner's server, root", kRootAccount, owners_port, true},
      {"owner's server, another account", other.account(), owners_port, false},
  };
  for (const auto& c : cases) ExpectServedOrRefused(c, LoopbackRequest("GET", "/ping", c.port));
  EXPECT_THAT(ReadText(dir / "log"), HasSubstr(std::string(http::msg::kOtherUser) + std::to_string(other.uid()) +
                                               " port:" + std::to_string(owners_port)));
}

}  // namespace
}  // namespace quorvel::server::local
