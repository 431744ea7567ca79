// The server over real HTTP on 127.0.0.1, with routes of the test's own.
#include "server/local/local_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Net/StreamSocket.h>

#include "http_client.h"
#include "platform/network.h"
#include "server/local/messages.h"
#include "util/base/error.h"

namespace quorvel::server::local {
namespace {

using controller::Reply;
using controller::Request;
using testing::Call;
using testing::Send;

constexpr const char* kAllowedOrigin = "app://quorvel-desktop";

// The question mark and the spaces are written even when query and parameters are empty: GET
// /item/all gives "GET /item/all ? name=all; []", and a plain POST to /echo has two spaces before
// the bracket.
Reply Echo(const Request& r) {
  std::string params;
  for (const auto& [k, v] : r.params) params += k + "=" + v + ";";
  return Reply{200, "text/plain", r.method + " " + r.path + " ?" + r.query + " " + params + " [" + r.body + "]", {}};
}

// The handlers keep the pointer, so the counter has to outlive the server; null turns counting
// off. The failing routes throw before any counting, and /not_wired has an empty handler, which
// must be answered like an unknown path.
RouteTable TestRoutes(std::atomic<int>* calls = nullptr) {
  auto counted = [calls](const Request& r) {
    if (calls) ++*calls;
    return Echo(r);
  };
  return RouteTable({
      Route{"POST", "/echo", Envelope::kFull, counted, {}},
      Route{"POST", "/short", Envelope::kShort, counted, {}},
      Route{"GET", "/item/:name", Envelope::kFull, counted, {}},
      Route{"POST", "/store_failure", Envelope::kFull, [](const Request&) -> Reply { throw StoreError("disk I/O error"); }, {}},
      Route{"POST", "/other_failure", Envelope::kFull, [](const Request&) -> Reply { throw std::runtime_error("boom"); }, {}},
      Route{"POST", "/not_wired", Envelope::kFull, {}, {}},
  });
}

class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override { StartServer(TestRoutes(&calls_)); }

  // ASSERT_TRUE returns from this function only, leaving server_ null and port_ at 0 when
  // listening fails. The body limit is kept low so that a 4096-byte body already exceeds it.
  void StartServer(RouteTable routes) {
    ServerOptions options;
    options.allowed_origins = [] { return std::vector<std::string>{kAllowedOrigin}; };
    options.max_body_bytes = 1024;
    auto server = LocalServer::Listen(std::move(routes), options);
    ASSERT_TRUE(server) << server.error().text;
    server_ = std::move(*server);
    server_->Start();
    port_ = server_->Port();
  }

  std::string Port() const { return std::to_string(port_); }

  // Declared before server_ and therefore destroyed after it, as the route handlers hold a pointer
  // to this counter. It is atomic because handlers can run at the same time as the test thread.
  std::atomic<int> calls_{0};
  std::unique_ptr<LocalServer> server_;
  int port_ = 0;
};

// The message is pasted in without JSON escaping, so it must not contain quotes or backslashes.
std::string FullFail(const std::string& message) {
  return R"({"data":{},"meta":{"status":"fail","code":"","total":"","name":"fail","message":")" + message + R"("}})";
}
std::string ShortFail(const std::string& message) {
  return R"({"data":{},"meta":{"message":")" + message + R"(","name":"fail","status":"fail"}})";
}

TEST_F(LocalServerTest, PassesMethodPathQueryParametersAndBodyToTheHandler) {
  // The query reaches the handler as raw text and adds nothing to the parameters; those come from
  // path patterns such as /item/:name, as the last check here shows.
  EXPECT_EQ(Send(port_, {"POST", "/echo?token=x", R"({"a":1})", {}, false}).body, R"(POST /echo ?token=x  [{"a":1}])");
  EXPECT_EQ(Send(port_, {"POST", "/echo", "chunked body", {}, true}).body, "POST /echo ?  [chunked body]");
  EXPECT_EQ(Send(port_, {"GET", "/item/all", "", {}, false}).body, "GET /item/all ? name=all; []");
}

TEST_F(LocalServerTest, RefusesForeignHostsAndOriginsWithTheFailEnvelope) {
  const std::string p = Port();
  // Host must name the server with its own port: a missing or different port is refused like a
  // foreign name. Letter case is ignored in LocalHost and in the APP scheme. An Origin on the
  // right host but with port 1 is still foreign, and so is the literal "null". /nowhere with a
  // foreign Host gives 403 rather than 404, so the Host check runs before the route lookup.
  struct Case {
    const char* label;
    std::string uri;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    std::string body;  // empty: the handler ran
  } cases[] = {
      {"own address", "/echo", {{"Host", "127.0.0.1:" + p}}, 200, ""},
      {"own name, any case", "/echo", {{"Host", "LocalHost:" + p}}, 200, ""},
      {"rebound name", "/echo", {{"Host", "evil.example:" + p}}, 403, FullFail(msg::kForbiddenHost)},
      {"other port", "/echo", {{"Host", "127.0.0.1:" + std::to_string(port_ + 1)}}, 403, FullFail(msg::kForbiddenHost)},
      {"no port", "/echo", {{"Host", "127.0.0.1"}}, 403, FullFail(msg::kForbiddenHost)},
      {"empty host", "/echo", {{"Host", ""}}, 403, FullFail(msg::kForbiddenHost)},
      {"unknown route, rebound name", "/nowhere", {{"Host", "evil.example:" + p}}, 403, FullFail(msg::kForbiddenHost)},
      {"own origin", "/echo", {{"Origin", "http://127.0.0.1:" + p}}, 200, ""},
      {"own origin by name", "/echo", {{"Origin", "http://localhost:" + p}}, 200, ""},
      {"allowed origin", "/echo", {{"Origin", "APP://quorvel-desktop"}}, 200, ""},
      {"foreign origin", "/echo", {{"Origin", "http://evil.example"}}, 403, FullFail(msg::kForbiddenOrigin)},
      {"own host, other port", "/echo", {{"Origin", "http://127.0.0.1:1"}}, 403, FullFail(msg::kForbiddenOrigin)},
      {"opaque origin", "/echo", {{"Origin", "null"}}, 403, FullFail(msg::kForbiddenOrigin)},
      {"short route", "/short", {{"Origin", "http://evil.example"}}, 403, ShortFail(msg::kForbiddenOrigin)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const int before = calls_;
    const auto reply = Send(port_, {"POST", c.uri, "{}", c.headers, false});
    EXPECT_EQ(reply.status, c.status);
    if (c.body.empty()) {
      EXPECT_EQ(calls_, before + 1);
    } else {
      EXPECT_EQ(calls_, before) << "a refused request must not reach its handler";
      EXPECT_EQ(reply.content_type, controller::kJsonContentType);
      EXPECT_EQ(reply.body, c.body);
    }
  }
}

TEST_F(LocalServerTest, AnswersBadRequestsAndServesTheNextOneNormally) {
  const std::string huge(4096, 'x');
  // Three kinds of answer are told apart: 404 carries the bare message without an envelope, a
  // throwing handler gives 500 with an empty body and does not reveal the exception text, and 413
  // uses the envelope of the route addressed. A wrong method counts as not found, and so does an
  // empty :name.
  struct Case {
    const char* label;
    Call call;
    int status;
    std::string body;
  } cases[] = {
      {"unknown path", {"POST", "/nowhere", "{}", {}, false}, 404, msg::kNotFound},
      {"trailing slash", {"POST", "/echo/", "{}", {}, false}, 404, msg::kNotFound},
      {"wrong method", {"GET", "/echo", "", {}, false}, 404, msg::kNotFound},
      {"POST to a GET route", {"POST", "/item/x", "{}", {}, false}, 404, msg::kNotFound},
      {"empty path parameter", {"GET", "/item/", "", {}, false}, 404, msg::kNotFound},
      {"route not wired yet", {"POST", "/not_wired", "{}", {}, false}, 404, msg::kNotFound},
      {"store failure", {"POST", "/store_failure", "{}", {}, false}, 500, ""},
      {"other failure", {"POST", "/other_failure", "{}", {}, false}, 500, ""},
      {"huge body", {"POST", "/echo", huge, {}, false}, 413, FullFail(msg::kBodyTooLarge)},
      {"huge chunked body", {"POST", "/echo", huge, {}, true}, 413, FullFail(msg::kBodyTooLarge)},
      {"huge body, short route", {"POST", "/short", huge, {}, false}, 413, ShortFail(msg::kBodyTooLarge)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Both on one connection where the server keeps it, else on a new one.
    Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port_));
    // Keeps a server that never answers from blocking the test for good.
    session.setTimeout(Poco::Timespan(30, 0));
    const auto bad = Send(session, c.call);
    EXPECT_EQ(bad.status, c.status);
    EXPECT_EQ(bad.body, c.body);
    // If unread bytes of a refused 4096-byte body stayed on a kept connection, they would be taken
    // for the start of this request. It also shows that an exception in a handler does not bring
    // the server down.
    const auto next = Send(session, {"POST", "/echo", "next", {}, false});
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, "POST /echo ?  [next]");
  }
}

TEST_F(LocalServerTest, AnswersManyConcurrentClients) {
  constexpr int kClients = 16, kEach = 20;
  std::atomic<int> ok{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&] {
      for (int j = 0; j < kEach; ++j)
        if (Send(port_, {"POST", "/echo", "x", {}, false}).status == 200) ++ok;
    });
  // The threads use ok and port_ by reference, so they must all end before the count is read; 16
  // clients with 20 requests each make 320.
  for (auto& t : clients) t.join();
  EXPECT_EQ(ok, kClients * kEach);
}

TEST(LocalServerPorts, TwoServersNeverShareAPort) {
  // Neither server is started: Listen() alone must already hold the port, and both objects stay
  // alive while the ports are compared.
  auto first = LocalServer::Listen(TestRoutes());
  auto second = LocalServer::Listen(TestRoutes());
  ASSERT_TRUE(first && second);
  EXPECT_NE((*first)->Port(), (*second)->Port());
}

TEST_F(LocalServerTest, IsReachableOnlyOnTheLoopbackAddress) {
  auto interfaces = platform::ListInterfaces();
  ASSERT_TRUE(interfaces) << interfaces.error().text;
  // 127.0.0.2 reaches this machine too, but is not the address the server listens on.
  std::vector<std::string> others = {"127.0.0.2"};
  for (const auto& i : *interfaces)
    for (const auto& a : i.ipv4)
      if (a != "127.0.0.1") others.push_back(a);

  for (const auto& address : others) {
    SCOPED_TRACE(address);
    Poco::Net::StreamSocket socket;
    // A refused connection and a timeout both arrive as Poco::Exception, so an address that
    // silently drops the attempt passes too, after five seconds.
    EXPECT_THROW(socket.connect(Poco::Net::SocketAddress(address, static_cast<Poco::UInt16>(port_)),
                                Poco::Timespan(5, 0)),
                 Poco::Exception);
  }
  // Without this the checks above would also pass if the server were not running at all.
  EXPECT_EQ(Send(port_, {"POST", "/echo", "", {}, false}).status, 200);
}

}  // namespace
}  // namespace quorvel::server::local
