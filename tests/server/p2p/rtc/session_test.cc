// Peer sessions over real data channels on 127.0.0.1, set up through the relay of
// tools/signal-server: requests and replies in parts, reuse of a session, refusals of sessions
// that another machine tries to join, and a peer that goes away during a call.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "bean/signal_message.h"
#include "server/p2p/handler/writers.h"
#include "server/p2p/rtc/messages.h"
#include "server/p2p/rtc/rtc_codec.h"
#include "server/p2p/rtc/web_rtc_manager.h"
#include "signal-server/relay.h"
#include "util/common/task_pool.h"
#include "util/fields/json.h"

namespace quorvel::p2p::rtc {
namespace {

using namespace std::chrono_literals;

// Answers ping with a small result and search with a result of `search_bytes` bytes of text.
struct Answerer {
  // More than one part can hold: at 64512 bytes a part, the reply crosses the channel in five
  // messages.
  std::size_t search_bytes = 300000;
  common::TaskPool pool{"test-handler", 4, 64};
  // The returned function captures `this`, and a manager may call it as long as it lives. Tests
  // therefore declare the Answerer before the instances, so that it is destroyed after them.
  RequestFn Fn() {
    return [this](bean::RtcMessage req, std::string machine, std::shared_ptr<WebRtc> session) {
      // The reply is written from the pool, so the callback returns without waiting for it. The
      // copied shared_ptr keeps the session alive until the task has run.
      pool.TrySubmit([this, req, machine, session] {
        bean::Result r;
        // The asking machine and its token are echoed in the name and message fields, where the
        // test can check what the answering side received.
        r.Meta = {"success", "", "", machine, req.Token};
        if (req.Cmd == bean::kRtcCmdSearch) r.Data["text"] = std::string(search_bytes, 's');
        handler::WriteResult(req.ID, *session, r);
      });
    };
  }
};

struct Instance {
  std::unique_ptr<WebRtcManager> manager;
  std::string id;
};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port; Start reads the real one from the relay.
    auto relay = signal_server::SignalRelay::Start("127.0.0.1", 0);
    ASSERT_TRUE(relay);
    relay_ = std::move(*relay);
  }

  // Brings up one machine on the relay. The order matters: the signal handler is made for an
  // existing manager and handed to it before InitMachineCode runs, and the id is read after that.
  // If the handler cannot be made, the instance comes back with an empty id and a failed
  // expectation.
  Instance Start(RequestFn on_request) {
    ManagerDeps deps;
    deps.ice.local_addresses = {"127.0.0.1"};
    deps.on_request = std::move(on_request);
    deps.check_interval = 200ms;
    deps.connect_checks = 100;
    // Each instance gets the same hardware address, so it cannot be what tells two instances in
    // one test apart.
    deps.mac_addresses = [] { return Expected<std::vector<std::string>>(std::vector<std::string>{"02:00:00:00:00:01"}); };
    Instance in;
    in.manager = std::make_unique<WebRtcManager>(deps);
    auto h = signal::GetSignalHandler("ws://127.0.0.1:" + std::to_string(relay_->Port()) + "/rtc", *in.manager);
    EXPECT_TRUE(h);
    if (!h) return in;
    in.manager->SetSignalHandler(std::move(*h));
    EXPECT_TRUE(in.manager->InitMachineCode());
    in.id = in.manager->MachineId();
    return in;
  }

  // Sends one request and blocks until its reply is whole. A failure to connect, an error during
  // the call and a joined text that does not decode all come back as the error of the result.
  static Expected<bean::Result> Ask(WebRtcManager& m, const std::string& target, int cmd) {
    auto pc = m.AppRequest(target, "tok", cmd, "", 30s);
    if (!pc) return tl::unexpected(pc.error());
    std::string joined;
    while (auto r = pc->call->Next()) {
      if (r->err) return Fail(*r->err);
      joined += r->res->Content;
    }
    return DecodeResult(joined);
  }

  // Belongs to the fixture, so it outlives the instances, which are locals of the test bodies and
  // still use it while they shut down.
  std::unique_ptr<signal_server::SignalRelay> relay_;
};

TEST_F(SessionTest, RequestsGoOverOneSessionAndLargeRepliesArriveWhole) {
  Answerer answer;
  auto a = Start(nullptr), b = Start(answer.Fn());
  ASSERT_FALSE(a.id.empty());
  auto ping = Ask(*a.manager, b.id, bean::kRtcCmdPing);
  ASSERT_TRUE(ping) << ping.error().text;
  EXPECT_EQ(ping->Meta.Status, "success");
  EXPECT_EQ(ping->Meta.Name, a.id);  // the answering side knows who asks
  EXPECT_EQ(ping->Meta.Message, "tok");
  auto search = Ask(*a.manager, b.id, bean::kRtcCmdSearch);
  ASSERT_TRUE(search) << search.error().text;
  EXPECT_EQ(search->Data["text"].get<std::string>().size(), answer.search_bytes);
  // Two requests were made to the same machine, and the second must have reused the first one's
  // session.
  EXPECT_EQ(a.manager->SessionCount(), 1u);
}

TEST_F(SessionTest, SimultaneousRequestsToOneMachineOpenOneSession) {
  Answerer answer;
  auto a = Start(nullptr), b = Start(answer.Fn());
  std::vector<std::jthread> callers;
  std::atomic<int> answered{0};
  for (int i = 0; i < 3; ++i)
    callers.emplace_back([&] {
      if (Ask(*a.manager, b.id, bean::kRtcCmdPing)) ++answered;
    });
  // Destroying the jthreads joins them, so all three answers are in before the counts are read.
  callers.clear();
  EXPECT_EQ(answered.load(), 3);
  // Both sides are counted, because a race could leave a spare session on just one of them.
  EXPECT_EQ(a.manager->SessionCount(), 1u);
  EXPECT_EQ(b.manager->SessionCount(), 1u);
}

TEST_F(SessionTest, NoSessionToItselfOrToAnUnknownMachine) {
  auto a = Start(nullptr);
  auto self = a.manager->AppRequest(a.id, "", bean::kRtcCmdPing, "", 1s);
  ASSERT_FALSE(self);
  EXPECT_EQ(self.error().text, msg::kConnectSelf);
  auto nobody = a.manager->AppRequest("nobody", "", bean::kRtcCmdPing, "", 1s);
  EXPECT_FALSE(nobody);
  // Neither refusal may leave a half-made session behind.
  EXPECT_EQ(a.manager->SessionCount(), 0u);
}

TEST_F(SessionTest, OnlyTheMachineThatOpenedASessionMayFeedIt) {
  Answerer answer;
  auto a = Start(nullptr), b = Start(answer.Fn()), c = Start(nullptr);
  // The first request opens the session that C then tries to interfere with.
  ASSERT_TRUE(Ask(*a.manager, b.id, bean::kRtcCmdPing));
  auto session = a.manager->CheckConnection(b.id);
  ASSERT_TRUE(session);
  const std::string sid = (*session)->SessionId();
  // C knows the session id and tries to replace the offer and add a candidate.
  bean::SDPShare sdp{bean::kRtcCmdOfferSdp, sid, b.id, R"({"type":"offer","sdp":"v=0"})"};
  // C sends through its own manager, so B can compare the real sender with the peer of the
  // session. Knowing the session id must not be enough.
  auto forged = c.manager->ProcessRtcRequest(b.id, fields::DumpJson(fields::ToJson(sdp)));
  ASSERT_FALSE(forged);
  EXPECT_EQ(forged.error().text, msg::kNotThePeerOfTheSession);
  bean::CandidateShare cand{bean::kRtcCmdOfferCandidate, sid, b.id, "candidate:1 1 UDP 1 127.0.0.1 9 typ host"};
  EXPECT_FALSE(c.manager->ProcessRtcRequest(b.id, fields::DumpJson(fields::ToJson(cand))));
  // A Connect in A's name is refused too.
  bean::ConnectReq connect{bean::kRtcCmdConnect, a.id + "::" + b.id + "::x", "", a.id};
  EXPECT_FALSE(c.manager->ProcessRtcRequest(b.id, fields::DumpJson(fields::ToJson(connect))));
  // An unknown session.
  bean::CandidateShare unknown{bean::kRtcCmdAnswerCandidate, "no::such", a.id, "candidate:x"};
  auto missing = c.manager->ProcessRtcRequest(a.id, fields::DumpJson(fields::ToJson(unknown)));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, msg::kSessionNotExist);
  // The session still serves A.
  EXPECT_TRUE(Ask(*a.manager, b.id, bean::kRtcCmdPing));
}

TEST_F(SessionTest, APeerThatGoesAwayEndsTheCallWithAnErrorAndTheNextRequestConnectsAgain) {
  Answerer answer;
  auto a = Start(nullptr);
  auto b = Start([](bean::RtcMessage, std::string, std::shared_ptr<WebRtc>) {});  // never answers
  // The other side does not see the channel close: the call ends by its wait.
  auto pc = a.manager->AppRequest(b.id, "tok", bean::kRtcCmdPing, "", 3s);
  ASSERT_TRUE(pc) << pc.error().text;
  b.manager->CloseSessions();
  // With no reply and no notice of the close, this returns after about the 3 s given to
  // AppRequest. A different error text would pass too, since just its presence is checked.
  auto r = pc->call->Next();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->err);
  // The call and session handles are released before the old peer is destroyed and a new one
  // started, so the next request does not run beside a session the test still holds.
  pc->call.reset();
  pc->session.reset();
  b.manager.reset();
  auto b2 = Start(answer.Fn());
  // The same manager `a` is used again, so this also shows that the dead session does not block a
  // new connection.
  EXPECT_TRUE(Ask(*a.manager, b2.id, bean::kRtcCmdPing));
}

}  // namespace
}  // namespace quorvel::p2p::rtc
