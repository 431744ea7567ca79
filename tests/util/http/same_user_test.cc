// Servers serve only clients of their own account (and root): servers and clients in child
// processes that run as throwaway accounts, over real HTTP on 127.0.0.1. Needs root to make the
// accounts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/scratch_dir.h"
#include "util/http/listener.h"
#include "util/http/messages.h"
#include "util/http/other_users.h"
#include "util/http/server.h"
#include "util/http/single_route.h"

namespace quorvel::http {
namespace {

using namespace quorvel::testing;
using ::testing::HasSubstr;

// Checks which accounts a server answers, by pinging it from processes that run under different
// ones. One test keeps the server in the test process, which runs as root; the other starts it in
// a child process under a throwaway account. Both use the same starter, which gives null and
// leaves the port untouched when no port is free, and both hand each expected outcome to the same
// check.
std::unique_ptr<Server> StartPingServer(Clients clients, int* port) {
  auto listener = ListenOnFirstFreePort("127.0.0.1", 200, [](int i) { return 42000L + 83 * i; });
  if (!listener) return nullptr;
  *port = listener->port;
  auto server = std::make_unique<Server>("test-owner", listener->socket,
                                         SinglePostRoute("/ping", 64, [](const std::string&) { return "pong"; }),
                                         ServerSizes{.min_threads = 1, .max_threads = 2, .max_queued = 4}, clients);
  server->Start();
  return server;
}

std::string Ping(int port) { return LoopbackRequest("POST", "/ping", port); }

TEST(SameUserServer, ARootServerServesRootAndRefusesOtherAccountsUnlessOpenToAll) {
  if (const std::string why = WhyNoThrowawayAccounts(); !why.empty()) GTEST_SKIP() << why;
  ThrowawayAccount other;
  const struct {
    Clients clients;
    PeerCase peer;
  } cases[] = {
      {Clients::kSameUser, {"root client", kRootAccount, 0, true}},
      {Clients::kSameUser, {"other account", other.account(), 0, false}},
      {Clients::kAny, {"other account, server open to all", other.account(), 0, true}},
  };
  // Copied, not referenced: the table is const, and StartPingServer writes the real port over the
  // row's 0.
  for (auto c : cases) {
    auto server = StartPingServer(c.clients, &c.peer.port);
    ASSERT_TRUE(server);
    ExpectServedOrRefused(c.peer, Ping(c.peer.port));
  }
}

TEST(SameUserServer, AServerOfAnAccountServesItAndRootAndRefusesAnother) {
  if (const std::string why = WhyNoThrowawayAccounts(); !why.empty()) GTEST_SKIP() << why;
  ThrowawayAccount owner;
  ThrowawayAccount other;
  ScratchDir dir;
  owner.Own(dir.path());
  const ServerAs server(owner.account(), dir / "log", [](std::shared_ptr<void>& keep) {
    // Stays 0 when no server could be started, which the check for a port above 0 relies on.
    int port = 0;
    // The server must outlive this lambda, so it is handed to the caller's pointer. A
    // shared_ptr<void> remembers the real type and still runs the Server's destructor.
    keep = StartPingServer(Clients::kSameUser, &port);
    return port;
  });
  const int port = server.Port();
  ASSERT_GT(port, 0) << "the server did not start: " << ReadText(dir / "log");

  for (const PeerCase& c : {PeerCase{"owner", owner.account(), port, true}, PeerCase{"root", kRootAccount, port, true},
                            PeerCase{"other account", other.account(), port, false}})
    ExpectServedOrRefused(c, Ping(port));
  // The refusal must also be logged with the uid of the refused account and the port.
  EXPECT_THAT(ReadText(dir / "log"), HasSubstr(std::string(msg::kOtherUser) + std::to_string(other.uid()) +
                                               " port:" + std::to_string(port)));
}

}  // namespace
}  // namespace quorvel::http
