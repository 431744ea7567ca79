// The checks of the helper programs' servers, through SinglePostRoute behind a real Server on
// 127.0.0.1, with requests written byte for byte.
#include "util/http/request_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "util/http/listener.h"
#include "util/http/messages.h"
#include "util/http/raw_exchange.h"
#include "util/http/server.h"
#include "util/http/single_route.h"

namespace quorvel::http {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using quorvel::testing::RawBody;
using quorvel::testing::RawExchange;
using quorvel::testing::RawRequest;
using quorvel::testing::RawStatus;

// Sends byte-exact requests to a live server with one POST route and checks both ends of each
// exchange: the reply the client reads and whether the handler ran. The fixture starts a new
// server on a free port for each test. Its handler wraps the body in brackets and adds one to a
// counter, so a test can tell a served request from a refused one even when the reply looks right.
// The Host line that counts as the server's own holds the chosen port, so it can be built only
// after the server has been set up.
constexpr const char* kBody = R"({"path":"/home/u/.ssh/id_rsa"})";

class RequestChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda turns 0 into 43000 and 1 into 43097; even 199 gives 62303, still a valid port
    // number.
    auto listener = ListenOnFirstFreePort("127.0.0.1", 200, [](int i) { return 43000L + 97 * i; });
    ASSERT_TRUE(listener) << listener.error().text;
    port_ = listener->port;
    server_ = std::make_unique<Server>("test-checks", listener->socket,
                                       SinglePostRoute("/do", 1 << 20,
                                                       [this](const std::string& body) {
                                                         // Counted before the reply is made, so a client that
                                                         // has read the reply also sees the new count.
                                                         ++calls_;
                                                         return "[" + body + "]";
                                                       }),
                                       ServerSizes{.min_threads = 1, .max_threads = 2, .max_queued = 4});
    server_->Start();
  }
  void TearDown() override {
    // TearDown also runs when the ASSERT in SetUp failed, and then there is no server to stop.
    if (server_) server_->StopAll();
  }

  std::string Own() const { return "Host: 127.0.0.1:" + std::to_string(port_); }

  int port_ = 0;
  // Atomic because the handler adds to it on a server thread while the test reads it.
  std::atomic<int> calls_{0};
  // Declared after calls_, so it is destroyed first, while the counter its handler writes to still
  // exists.
  std::unique_ptr<Server> server_;
};

TEST_F(RequestChecksTest, RefusesWhatOnlyAWebPageOrASmugglerWouldSend) {
  const std::string p = std::to_string(port_);
  const std::string length = "Content-Length: " + std::to_string(std::string(kBody).size());
  const std::string json = "Content-Type: application/json";
  const std::string close = "Connection: close";
  // The body is 30 bytes, so this is "1e", the body, then the empty last chunk.
  const std::string chunked_body = quorvel::testing::Chunked(kBody);
  // Served rows send "Connection: close" because RawExchange reads until the server closes.
  // Refused rows leave it out, so they also show that a refusal ends the connection by itself.
  // Some rows fix the order of the checks: a foreign second Host gives 400 and not 403, and a
  // foreign host on an unknown path gives 403 and not 404.
  struct Case {
    const char* label;
    std::vector<std::string> headers;
    std::string body;
    int status;
    const char* refusal;  // nullptr: served
    const char* target = "/do";
  } cases[] = {
      {"scoutd's request", {Own(), json, length, close}, kBody, 200, nullptr},
      {"own name, any case, charset", {"Host: LOCALHOST:" + p, "Content-Type: Application/JSON; charset=utf-8", length, close}, kBody, 200, nullptr},
      {"chunked JSON", {Own(), json, "Transfer-Encoding: chunked", close}, chunked_body, 200, nullptr},
      {"no body needs no type", {Own(), "Content-Length: 0", close}, "", 200, nullptr},
      {"rebound name", {"Host: attacker.example:" + p, json, length}, kBody, 403, msg::kForeignHost},
      {"other port", {"Host: 127.0.0.1:" + std::to_string(port_ + 1), json, length}, kBody, 403, msg::kForeignHost},
      {"no port", {"Host: 127.0.0.1", json, length}, kBody, 403, msg::kForeignHost},
      {"no Host", {json, length}, kBody, 403, msg::kForeignHost},
      {"own origin", {Own(), "Origin: http://127.0.0.1:" + p, json, length}, kBody, 403, msg::kAnyOrigin},
      {"opaque origin", {Own(), "Origin: null", json, length}, kBody, 403, msg::kAnyOrigin},
      {"empty origin", {Own(), "Origin:", json, length}, kBody, 403, msg::kAnyOrigin},
      {"text/plain", {Own(), "Content-Type: text/plain", length}, kBody, 415, msg::kNotJson},
      {"form", {Own(), "Content-Type: application/x-www-form-urlencoded", length}, kBody, 415, msg::kNotJson},
      {"json as a prefix only", {Own(), "Content-Type: application/jsonp", length}, kBody, 415, msg::kNotJson},
      {"no type", {Own(), length}, kBody, 415, msg::kNotJson},
      {"chunked text", {Own(), "Content-Type: text/plain", "Transfer-Encoding: chunked"}, chunked_body, 415, msg::kNotJson},
      {"two Hosts, both own", {Own(), Own(), json, length}, kBody, 400, msg::kDoubledHeader},
      {"two Hosts, foreign second", {Own(), "host: attacker.example:" + p, json, length}, kBody, 400, msg::kDoubledHeader},
      {"two Origins", {Own(), "Origin: null", "ORIGIN: null", json, length}, kBody, 400, msg::kDoubledHeader},
      {"two lengths", {Own(), json, length, length}, kBody, 400, msg::kDoubledHeader},
      {"two encodings", {Own(), json, "Transfer-Encoding: chunked", "Transfer-Encoding: chunked"}, chunked_body, 400, msg::kDoubledHeader},
      {"length and encoding", {Own(), json, length, "Transfer-Encoding: chunked"}, chunked_body, 400, msg::kDoubledHeader},
      {"another route, foreign host", {"Host: attacker.example:" + p, json, length}, kBody, 403, msg::kForeignHost, "/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // One server serves the whole table, so each row compares against the count it started from.
    const int before = calls_;
    const std::string reply = RawExchange(port_, RawRequest("POST", c.target, c.headers, c.body));
    EXPECT_EQ(RawStatus(reply), c.status) << reply;
    if (c.refusal == nullptr) {
      EXPECT_EQ(calls_, before + 1);
      EXPECT_EQ(RawBody(reply), c.body.empty() ? "[]" : std::string("[") + kBody + "]");
    } else {
      EXPECT_EQ(calls_, before) << "a refused request must not reach the handler";
      EXPECT_EQ(RawBody(reply), c.refusal);
      EXPECT_THAT(reply, HasSubstr("Connection: Close"));
    }
  }
}

TEST_F(RequestChecksTest, ARefusedBodyIsDroppedSoTheClientGetsTheReplyAndTheConnectionEnds) {
  // Far more than the socket buffers hold: a server that closed without reading would reset
  // the connection while the client still sends, and the client would see no reply.
  const std::string big(8 << 20, 'x');
  // The type alone must decide here: the body is also over the route's 1 MiB cap, yet the reply is
  // 415.
  const std::string reply = RawExchange(
      port_, RawRequest("POST", "/do", {Own(), "Content-Type: text/plain", "Content-Length: " + std::to_string(big.size())}, big));
  EXPECT_EQ(RawStatus(reply), 415) << reply.substr(0, 200);
  EXPECT_EQ(RawBody(reply), msg::kNotJson);
  EXPECT_EQ(calls_, 0);
}

TEST_F(RequestChecksTest, AnAcceptedRequestLeavesTheConnectionOpenForTheNext) {
  const std::string one = RawRequest("POST", "/do", {Own(), "Content-Type: application/json", "Content-Length: 2"}, "{}");
  const std::string last =
      RawRequest("POST", "/do", {Own(), "Content-Type: application/json", "Content-Length: 2", "Connection: close"}, "[]");
  // Both requests go out on one connection. Had the server closed it after the first, "[[]]", the
  // answer to the second, would be missing.
  const std::string reply = RawExchange(port_, one + last);
  EXPECT_THAT(reply, HasSubstr("[{}]"));
  EXPECT_THAT(reply, HasSubstr("[[]]"));
  EXPECT_THAT(reply, Not(HasSubstr("refused")));
  EXPECT_EQ(calls_, 2);
}

}  // namespace
}  // namespace quorvel::http
