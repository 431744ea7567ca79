// The signalling client against the relay of tools/signal-server on 127.0.0.1: registration,
// forwarded requests and their answers, time-outs and late answers, closing.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "bean/signal_message.h"
#include "server/p2p/signal/messages.h"
#include "server/p2p/signal/proxy_env.h"
#include "server/p2p/signal/signal_handler.h"
#include "signal-server/relay.h"
#include "util/common/bounded_queue.h"
#include "util/fields/json.h"

namespace quorvel::p2p::signal {
namespace {

using namespace std::chrono_literals;

// Keeps every forwarded frame for the test to answer (or not).
class Inbox final : public abstract::SignalRtcHandler {
 public:
  // No test here looks at RTC requests, so they are accepted and dropped.
  Expected<void> ProcessRtcRequest(const std::string&, const std::string&) override { return {}; }
  // Success is returned as soon as the frame is queued. The answer is a separate step: a test
  // takes the frame with Recv and hands an Answer to Response, or leaves it and lets the request
  // time out.
  Expected<void> ProcessSignalRequest(const std::string& frame) override {
    frames.Send(frame);
    return {};
  }
  BoundedQueue<std::string> frames;
};

// Builds the answer from the request frame itself, so the fields that tie it to the waiting
// request go back unchanged and only Type and Content are replaced. Content is JSON text inside
// the JSON frame, which is why the tests parse the reply of Request once more as a CommonRes.
std::string Answer(const std::string& frame, int status, const std::string& err) {
  auto m = fields::ParseJson<bean::SignalMessage>(frame);
  m.Type = bean::kSignalTypeResponse;
  m.Content = fields::DumpJson(fields::ToJson(bean::CommonRes{err, status}));
  return fields::DumpJson(fields::ToJson(m));
}

class SignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, so the address can be built only after the start,
    // from Port().
    auto relay = signal_server::SignalRelay::Start("127.0.0.1", 0);
    ASSERT_TRUE(relay) << relay.error().text;
    relay_ = std::move(*relay);
    url_ = "ws://127.0.0.1:" + std::to_string(relay_->Port()) + "/rtc";
  }

  // Gives null after a failed dial and records a non-fatal failure, so callers must assert the
  // pointer before using it. The handler delivers frames to the inbox, so the inbox has to be
  // declared first and thereby destroyed last.
  std::unique_ptr<SignalHandler> Dial(Inbox& inbox, SignalOptions options = {}) {
    auto h = GetSignalHandler(url_, inbox, options);
    EXPECT_TRUE(h) << (h ? "" : h.error().text);
    return h ? std::move(*h) : nullptr;
  }

  // Returns the id the relay assigned, which other clients then name as the addressee of a
  // Forward, or an empty string if the request failed.
  static std::string Register(SignalHandler& h) {
    auto reply = h.Request(bean::kSignalCmdRegister, "", "aa:bb:cc:dd:ee:ff");
    EXPECT_TRUE(reply) << (reply ? "" : reply.error().text);
    return reply ? fields::ParseJson<bean::RegistRes>(*reply).Code : "";
  }

  std::unique_ptr<signal_server::SignalRelay> relay_;
  std::string url_;
};

TEST_F(SignalTest, EachRegisteredInstanceGetsItsOwnId) {
  Inbox ia, ib;
  auto a = Dial(ia), b = Dial(ib);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->IsConnected());
  std::string ida = Register(*a), idb = Register(*b);
  EXPECT_FALSE(ida.empty());
  EXPECT_NE(ida, idb);
}

TEST_F(SignalTest, ForwardReachesTheAddresseeWithTheSendersIdAndReturnsItsAnswer) {
  Inbox ia, ib;
  auto a = Dial(ia), b = Dial(ib);
  ASSERT_TRUE(a && b);
  std::string ida = Register(*a), idb = Register(*b);
  // Request blocks until its answer comes, so b has to answer from another thread. The jthread is
  // declared after ib and b and joins before either is destroyed.
  std::jthread answerer([&] {
    auto frame = ib.frames.Recv();
    auto m = fields::ParseJson<bean::SignalMessage>(frame);
    EXPECT_EQ(m.MachineId, ida);  // set by the relay, not by the sender
    EXPECT_EQ(m.Content, "{\"cmd\":\"Connect\"}");
    EXPECT_TRUE(b->Response(Answer(frame, bean::kCommonStatusFailure, "session not exist ")));
  });
  auto reply = a->Request(bean::kSignalCmdForward, idb, "{\"cmd\":\"Connect\"}");
  ASSERT_TRUE(reply) << reply.error().text;
  auto res = fields::ParseJson<bean::CommonRes>(*reply);
  // A refusal by the addressee is still a completed request: reply holds a value, and the failure
  // shows only in Status, here -1.
  EXPECT_EQ(res.Status, -1);
  EXPECT_EQ(res.ErrMsg, "session not exist ");
}

TEST_F(SignalTest, ForwardToAnUnknownMachineFails) {
  Inbox ia;
  auto a = Dial(ia);
  ASSERT_TRUE(a);
  Register(*a);
  auto reply = a->Request(bean::kSignalCmdForward, "nobody", "{}");
  ASSERT_TRUE(reply);
  EXPECT_EQ(fields::ParseJson<bean::CommonRes>(*reply).Status, -1);
}

TEST_F(SignalTest, AnAnswerAfterTheTimeOutIsDroppedAndTheNextRequestStillWorks) {
  Inbox ia, ib;
  // Nobody answers the first request in time, so the short time-out bounds how long this test
  // waits.
  auto a = Dial(ia, SignalOptions{.request_timeout = 300ms});
  auto b = Dial(ib);
  ASSERT_TRUE(a && b);
  Register(*a);
  std::string idb = Register(*b);
  auto first = a->Request(bean::kSignalCmdForward, idb, "{\"n\":1}");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().text, msg::kRequestTimeout);
  // The late answer to the first request arrives now: it completes nothing.
  auto late = ib.frames.Recv();
  // Sending the late answer succeeds on b's side; it is a that finds no request waiting for it.
  ASSERT_TRUE(b->Response(Answer(late, bean::kCommonStatusSuccess, "")));
  std::jthread answerer([&] {
    auto frame = ib.frames.Recv();
    EXPECT_TRUE(b->Response(Answer(frame, bean::kCommonStatusFailure, "second")));
  });
  auto second = a->Request(bean::kSignalCmdForward, idb, "{\"n\":2}");
  ASSERT_TRUE(second) << second.error().text;
  // The late answer carried an empty text. Had it been matched to the second request, ErrMsg would
  // be "" here and not "second".
  EXPECT_EQ(fields::ParseJson<bean::CommonRes>(*second).ErrMsg, "second");
}

TEST_F(SignalTest, ResponsesWithLowIdsOrForeignTextCompleteNothing) {
  Inbox ia;
  auto a = Dial(ia, SignalOptions{.request_timeout = 300ms});
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->HandleMessage("not json"));
  // A well-formed response that no request waits for is not an error, unlike text that cannot be
  // parsed.
  EXPECT_TRUE(a->HandleMessage(R"({"id":1000,"content":"x","type":"Response","cmd":"Forward","machine_id":""})"));
  // Nothing is registered, so the relay answers a Forward itself, with status -1.
  auto reply = a->Request(bean::kSignalCmdForward, "x", "{}");
  ASSERT_TRUE(reply);
  EXPECT_EQ(fields::ParseJson<bean::CommonRes>(*reply).Status, -1);
}

TEST_F(SignalTest, ClosingEndsTheReaderAndRedialWorks) {
  Inbox ia;
  auto a = Dial(ia);
  ASSERT_TRUE(a);
  ASSERT_TRUE(a->Close());
  // The state is checked after EndReader, and the same handler is then dialled again. The new
  // connection has to register anew.
  a->Connect().EndReader();
  EXPECT_EQ(a->Connect().State(), kEnded);
  ASSERT_TRUE(a->InitWsConnect());
  EXPECT_TRUE(a->IsConnected());
  EXPECT_FALSE(Register(*a).empty());
}

TEST_F(SignalTest, DialErrorsAreReturned) {
  Inbox ia;
  // The first URL has no scheme, the second a scheme that is not WebSocket, and the third is well
  // formed but expects nothing to listen on port 1.
  for (const std::string url : {"0/rtc", "http://127.0.0.1:1/rtc", "ws://127.0.0.1:1/rtc"}) {
    auto h = GetSignalHandler(url, ia);
    EXPECT_FALSE(h) << url;
  }
  auto h = GetSignalHandler("0/rtc", ia);
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().text, msg::kMalformedUrl);
}

TEST(ProxyEnvTest, ChoosesTheProxyOfTheEnvironment) {
  struct Case {
    std::string scheme, host;
    std::map<std::string, std::string> env;
    std::string want;  // host:port, or empty for none
  };
  // A proxy given without a port gets 80, and wss ignores http_proxy. A no_proxy entry matches
  // whole labels: ".sig.example" covers a.sig.example, while "sig.example" does not cover
  // notsig.example, although the text ends the same way.
  const Case cases[] = {
      {"ws", "sig.example", {{"http_proxy", "http://proxy:3128"}}, "proxy:3128"},
      {"ws", "sig.example", {{"HTTP_PROXY", "proxy"}}, "proxy:80"},
      {"wss", "sig.example", {{"http_proxy", "http://proxy:3128"}}, ""},
      {"wss", "sig.example", {{"https_proxy", "http://p2:8080"}}, "p2:8080"},
      {"ws", "127.0.0.1", {{"http_proxy", "http://proxy:3128"}}, ""},
      {"ws", "a.sig.example", {{"http_proxy", "http://proxy:3128"}, {"no_proxy", "x, .sig.example"}}, ""},
      {"ws", "notsig.example", {{"http_proxy", "http://proxy:3128"}, {"no_proxy", "sig.example"}}, "proxy:3128"},
      {"ws", "sig.example", {{"http_proxy", "http://proxy:3128"}, {"NO_PROXY", "*"}}, ""},
  };
  for (const auto& c : cases) {
    // The lookup is passed in as a function, so the cases never touch the environment of the test
    // process. An unset name gives nullopt.
    auto got = ProxyFor(c.scheme, c.host, [&](const std::string& name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    EXPECT_EQ(got ? got->host + ":" + std::to_string(got->port) : "", c.want) << c.scheme << " " << c.host;
  }
}

}  // namespace
}  // namespace quorvel::p2p::signal
