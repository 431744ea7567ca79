// The local API refuses requests whose Host, Origin or body framing two readers could take two
// ways, over real HTTP on 127.0.0.1 with requests written byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "server/local/local_server.h"
#include "util/http/messages.h"
#include "util/http/raw_exchange.h"

namespace quorvel::server::local {
namespace {

using ::testing::HasSubstr;
using quorvel::testing::RawBody;
using quorvel::testing::RawExchange;
using quorvel::testing::RawRequest;
using quorvel::testing::RawStatus;

// Starts a local server with two counting routes and sends it each case as raw text, so that
// repeated headers arrive exactly as listed. A served request must raise the call counter by one
// and return the body in brackets; a refused one must leave the counter alone and get the fail
// envelope. Expected replies are whole strings, so the order of their keys matters too.
TEST(LocalServerDoubledHeaders, AreRefusedBeforeAnyOtherCheckAndNeverReachTheHandler) {
  std::atomic<int> calls{0};
  auto counted = [&calls](const controller::Request& r) {
    ++calls;
    return controller::Reply{200, "text/plain", "[" + r.body + "]", {}};
  };
  RouteTable routes({Route{"POST", "/echo", Envelope::kFull, counted, {}},
                     Route{"POST", "/short", Envelope::kShort, counted, {}}});
  ServerOptions options;
  options.allowed_origins = [] { return std::vector<std::string>{"app://desktop"}; };
  auto server = LocalServer::Listen(std::move(routes), options);
  ASSERT_TRUE(server) << server.error().text;
  (*server)->Start();
  const int port = (*server)->Port();

  // The port is known only once Listen() has succeeded, so the matching Host header cannot be a
  // constant.
  const std::string own = "Host: 127.0.0.1:" + std::to_string(port);
  const std::string length = "Content-Length: 2";
  const std::string chunked = quorvel::testing::Chunked("{}");
  // The full envelope puts status first and message last within meta, the short one below the
  // other way round. A path without a route is answered with the full one.
  const std::string full_fail = std::string(R"({"data":{},"meta":{"status":"fail","code":"","total":"","name":"fail","message":")") +
                                http::msg::kDoubledHeader + R"("}})";
  const std::string short_fail = std::string(R"({"data":{},"meta":{"message":")") + http::msg::kDoubledHeader +
                                 R"(","name":"fail","status":"fail"}})";
  // Repeating a header is refused even when both values agree, and "origin" in lower case counts
  // as a second Origin because header names ignore case. The /nowhere case expects 400, not 404,
  // which shows that the check comes before routing.
  const struct {
    const char* label;
    const char* target;
    std::vector<std::string> headers;
    std::string body;
    int status;
    std::string reply;  // empty: served
  } cases[] = {
      {"single headers", "/echo", {own, "Origin: app://desktop", length, "Connection: close"}, "{}", 200, ""},
      {"chunked alone", "/echo", {own, "Transfer-Encoding: chunked", "Connection: close"}, chunked, 200, ""},
      {"two Hosts, own first", "/echo", {own, "Host: attacker.example:" + std::to_string(port), length}, "{}", 400, full_fail},
      {"two Hosts, both own", "/echo", {own, own, length}, "{}", 400, full_fail},
      {"two allowed Origins", "/echo", {own, "Origin: app://desktop", "origin: app://desktop", length}, "{}", 400, full_fail},
      {"two lengths", "/echo", {own, length, "Content-Length: 40"}, "{}", 400, full_fail},
      {"two encodings", "/echo", {own, "Transfer-Encoding: chunked", "Transfer-Encoding: chunked"}, chunked, 400, full_fail},
      {"length and encoding", "/echo", {own, length, "Transfer-Encoding: chunked"}, chunked, 400, full_fail},
      {"short envelope", "/short", {own, own, length}, "{}", 400, short_fail},
      {"before the route is looked up", "/nowhere", {own, own, length}, "{}", 400, full_fail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const int before = calls;
    const std::string reply = RawExchange(port, RawRequest("POST", c.target, c.headers, c.body));
    EXPECT_EQ(RawStatus(reply), c.status) << reply;
    if (c.reply.empty()) {
      EXPECT_EQ(calls, before + 1);
      // The chunked case must give the same text as the one with a length, since the handler sees
      // the decoded body.
      EXPECT_EQ(RawBody(reply), "[{}]");
    } else {
      EXPECT_EQ(calls, before) << "a refused request must not reach its handler";
      EXPECT_EQ(RawBody(reply), c.reply);
      // No refused case asks for the connection to be closed, so the server has to decide it: once
      // the framing is in doubt, the bytes that follow cannot be split reliably into requests.
      EXPECT_THAT(reply, HasSubstr("Connection: Close"));
    }
  }
  (*server)->Stop();
}

}  // namespace
}  // namespace quorvel::server::local
