// A Server with a test route over real HTTP on 127.0.0.1: body cap, reply and target split.
#include "util/http/server.h"

#include <gtest/gtest.h>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>

#include "util/http/exchange.h"
#include "util/http/http_client.h"
#include "util/http/listener.h"
#include "util/http/raw_exchange.h"

namespace quorvel::http {
namespace {

using quorvel::testing::Call;
using quorvel::testing::Send;

constexpr std::size_t kCap = 8;

// Answers "<path>|<query>|<body>", or "too large"; "/bare" answers without a content type,
// "/nodelay" whether the connection sends small writes at once.
class EchoHandler final : public Poco::Net::HTTPRequestHandler {
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) override {
    const Target target = SplitTarget(req.getURI());
    if (target.path == "/nodelay") {
      const bool no_delay = static_cast<Poco::Net::HTTPServerRequestImpl&>(req).socket().getNoDelay();
      SendReply(resp, 200, "text/plain", no_delay ? "on" : "off");
      return;
    }
    std::string body;
    if (!ReadBodyUpTo(req, kCap, body)) {
      resp.setKeepAlive(false);
      SendReply(resp, 413, "text/plain", "too large");
      return;
    }
    SendReply(resp, 200, target.path == "/bare" ? "" : "text/plain", target.path + "|" + target.query + "|" + body);
  }
};

class EchoRoutes final : public Poco::Net::HTTPRequestHandlerFactory {
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
    return new EchoHandler;
  }
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto listener = ListenOnFirstFreePort("127.0.0.1", 200, [](int i) { return 40000L + 97 * i; });
    ASSERT_TRUE(listener) << listener.error().text;
    port_ = listener->port;
    server_ = std::make_unique<Server>("test-http", listener->socket, new EchoRoutes,
                                       ServerSizes{.min_threads = 1, .max_threads = 2, .max_queued = 4,
                                                   .thread_idle_seconds = 1, .request_timeout_seconds = 5,
                                                   .keep_alive_seconds = 1});
    server_->Start();
  }

  int port_ = 0;
  std::unique_ptr<Server> server_;
};

TEST_F(ServerTest, ReadsBodiesUpToTheCapAndRefusesLongerOnes) {
  const struct {
    const char* label;
    Call call;
    int status;
    std::string body;
  } cases[] = {
      {"no body", {"GET", "/a?x=1&y", "", {}, false}, 200, "/a|x=1&y|"},
      {"at the cap", {"POST", "/a", "12345678", {}, false}, 200, "/a||12345678"},
      {"chunked at the cap", {"POST", "/a", "12345678", {}, true}, 200, "/a||12345678"},
      {"declared over the cap", {"POST", "/a", "123456789", {}, false}, 413, "too large"},
      {"chunked over the cap", {"POST", "/a", "123456789", {}, true}, 413, "too large"},
  };
  for (const auto& c : cases) {
    const auto reply = Send(port_, c.call);
    EXPECT_EQ(reply.status, c.status) << c.label;
    EXPECT_EQ(reply.body, c.body) << c.label;
    EXPECT_EQ(reply.content_type, "text/plain") << c.label;
  }
}

TEST_F(ServerTest, ABodyCutShortIsNeverTakenForAWholeOne) {
  // Declared 8 bytes, sent 3, then the client stops sending: the handler must not see "abc".
  const std::string reply = quorvel::testing::RawExchange(
      port_, quorvel::testing::RawRequest("POST", "/a", {"Host: 127.0.0.1", "Content-Length: 8"}, "abc"),
      /*end_sending=*/true);
  EXPECT_EQ(reply.find("/a||abc"), std::string::npos) << reply;
  // The server goes on serving.
  EXPECT_EQ(Send(port_, {"POST", "/a", "whole", {}, false}).body, "/a||whole");
}

TEST_F(ServerTest, AClientStillSendingARefusedBodyGetsTheReply) {
  // Far more than the socket buffers hold: unless the server reads what is left of the body, the
  // sender meets a reset connection before it can read the refusal.
  const std::string big(16 << 20, 'x');
  for (bool chunked : {false, true}) {
    const auto reply = Send(port_, Call{"POST", "/a", big, {}, chunked});
    EXPECT_EQ(reply.status, 413) << chunked;
    EXPECT_EQ(reply.body, "too large") << chunked;
  }
}

// A reply goes out in pieces (head, then body): with Nagle's rule the body would wait for the
// client's delayed acknowledgement of the head.
TEST_F(ServerTest, ConnectionsSendSmallWritesAtOnce) {
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port_));
  session.setKeepAlive(true);
  for (int request = 0; request < 2; ++request)  // the first and a kept-alive one
    EXPECT_EQ(Send(session, Call{"GET", "/nodelay", "", {}, false}).body, "on") << request;
}

TEST_F(ServerTest, SendsNoContentTypeWhenNoneIsGiven) {
  const auto reply = Send(port_, Call{"GET", "/bare", "", {}, false});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "/bare||");
  EXPECT_EQ(reply.content_type, "");
}

}  // namespace
}  // namespace quorvel::http
