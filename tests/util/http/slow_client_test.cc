// Slow clients against a Server over real HTTP on 127.0.0.1: heads and bodies within their
// deadlines, kept-alive connections bounded, and the owner still served meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>

#include "support/eventually.h"
#include "util/http/deadline_socket.h"
#include "util/http/echo_routes.h"
#include "util/http/exchange.h"
#include "util/http/http_client.h"
#include "util/http/listener.h"
#include "util/http/one_request.h"
#include "util/http/raw_exchange.h"
#include "util/http/server.h"
#include "util/http/slow_clients.h"

namespace quorvel::http {
namespace {

using namespace std::chrono_literals;
using quorvel::testing::Call;
using quorvel::testing::ClosedByServer;
using quorvel::testing::ConnectLoopback;
using quorvel::testing::Eventually;
using quorvel::testing::RawExchange;
using quorvel::testing::RawRequest;
using quorvel::testing::RawStatus;
using quorvel::testing::Send;
using quorvel::testing::SmallSizes;
using quorvel::testing::SlowClients;

// Plays clients that stall, trickle or linger against a live server and checks that each is cut
// off in time while others are still served. Two tests first pin down the arithmetic for the end
// of a head and the time allowed for a body. The rest call StartServer themselves, before they use
// the port, so that a test can change the sizes first. The echo handler answers with the path and
// the body's length, and counts bodies begun and broken off in counters the tests read.
class SlowClientTest : public ::testing::Test {
 protected:
  void StartServer(const ServerSizes& sizes) {
    auto listener = ListenOnFirstFreePort("127.0.0.1", 200, [](int i) { return 41000L + 89 * i; });
    ASSERT_TRUE(listener) << listener.error().text;
    port_ = listener->port;
    server_ = std::make_unique<Server>("test-slow", listener->socket, new quorvel::testing::EchoRoutes(counts_), sizes);
    server_->Start();
  }

  // Declared before server_, so it is still there while the server shuts down and its handlers may
  // count.
  quorvel::testing::EchoCounts counts_;
  int port_ = 0;
  std::unique_ptr<Server> server_;
};

TEST(HeadEnd, FindsTheBlankLineThatEndsTheHead) {
  // The result is the offset just past the blank line: 14 + 2 for the request line, 7 + 2 for Host
  // and 2 for the blank line make 27. With bare line feeds the same head ends at 24.
  EXPECT_EQ(HeadEnd("GET / HTTP/1.1\r\nHost: a\r\n\r\n"), 27u);
  EXPECT_EQ(HeadEnd("GET / HTTP/1.1\r\nHost: a\r\n\r\nbody"), 27u);
  EXPECT_EQ(HeadEnd("GET / HTTP/1.1\nHost: a\n\n"), 24u);
  EXPECT_EQ(HeadEnd("GET / HTTP/1.1\r\nHost: a\r\n"), std::string_view::npos);
  // A lone carriage return is only half of the blank line, so the head is still open.
  EXPECT_EQ(HeadEnd("GET / HTTP/1.1\r\nHost: a\r\n\r"), std::string_view::npos);
  // Blank lines before the request line (left after a previous body) do not end it.
  EXPECT_EQ(HeadEnd("\r\n\r\nGET / HTTP/1.1\r\n"), std::string_view::npos);
  EXPECT_EQ(HeadEnd("\r\nGET / HTTP/1.1\r\n\r\n"), 20u);
  EXPECT_EQ(HeadEnd(""), std::string_view::npos);
}

TEST(BodyTime, GrowsWithTheLengthAtTheMinimumRate) {
  const BodyLimits limits{.base = 10s, .min_bytes_per_second = 1000};
  EXPECT_EQ(BodyTime(limits, 0), 10s);
  EXPECT_EQ(BodyTime(limits, 5000), 15s);
  // 1500 bytes at 1000 a second take 1.5 s: the part of a second is kept, not rounded away.
  EXPECT_EQ(BodyTime(limits, 1500), 11500ms);
  // Unknown length: the most any server here reads.
  EXPECT_EQ(BodyTime(limits, -1), 10s + std::chrono::milliseconds(kDrainBytes));
}

TEST_F(SlowClientTest, OwnerIsServedWhileSlowClientsHoldManyConnectionsAndTheyAreClosedAtTheHeadDeadline) {
  StartServer(SmallSizes());
  // Ten times the workers and queue together; each sends a line every 300 ms, far within any
  // per-read time-out.
  SlowClients slow(port_, 60, 300ms);
  // Longer than one 300 ms step but well before the 1.5 s head deadline, so all 60 must still be
  // open.
  std::this_thread::sleep_for(400ms);
  ASSERT_EQ(slow.StillOpen(), 60);

  const auto start = std::chrono::steady_clock::now();
  const auto reply = Send(port_, Call{"POST", "/owner", "hello", {}, false});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "/owner|5");
  // Had the request waited for the slow clients to be closed, it would have taken about 1.1 s: the
  // 1.5 s deadline less the 400 ms already slept.
  EXPECT_LT(took, 1s) << "the owner's request waited behind the slow clients";

  ASSERT_TRUE(Eventually([&] { return slow.StillOpen() == 0; }, 10s)) << slow.StillOpen() << " still open";
  // Shows that the clients really were sending, so they were not closed for being silent.
  EXPECT_GE(slow.LinesSent(), 3);
  // Closed at the head deadline (1.5 s from the accept), not after some per-line time-out.
  EXPECT_LT(slow.LongestOpen(), 3s);
}

TEST_F(SlowClientTest, AConnectionThatSendsNothingIsClosedAtTheHeadDeadline) {
  StartServer(SmallSizes());
  const int fd = ConnectLoopback(port_);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(ClosedByServer(fd, 10s));
  ::close(fd);
}

TEST_F(SlowClientTest, AHeadThatBeganLateIsAnswered408) {
  StartServer(SmallSizes());
  const int fd = ConnectLoopback(port_);
  ASSERT_GE(fd, 0);
  // There is no blank line, so the head never ends. Unlike a silent connection, one that has begun
  // a request is owed an answer.
  const std::string part = "POST /late HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  ASSERT_EQ(::send(fd, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
  std::string reply;
  char buf[512];
  ssize_t n;
  // Bounds each recv, so a server that neither answers nor closes fails the test instead of
  // hanging it.
  const timeval bound{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  EXPECT_EQ(RawStatus(reply), 408) << reply;
}

TEST_F(SlowClientTest, ABodyThatTricklesIsCutAtItsDeadline) {
  StartServer(SmallSizes());
  // 1 MB at 1 MiB/s plus 0.5 s: about 1.5 s for the body; it sends 100 bytes every 50 ms.
  std::vector<int> fds;
  for (int i = 0; i < 2; ++i) {
    const int fd = ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    const std::string head = RawRequest("POST", "/body", {"Host: 127.0.0.1", "Content-Length: 1000000"});
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    fds.push_back(fd);
  }
  const auto start = std::chrono::steady_clock::now();
  // 100 bytes every 50 ms is about 2000 a second. The declared 1,000,000 would take over eight
  // minutes, so only the server can end this within the loop's 8 s.
  const std::string chunk(100, 'x');
  std::vector<bool> closed(fds.size(), false);
  while (std::chrono::steady_clock::now() - start < 8s) {
    bool all = true;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // MSG_DONTWAIT keeps a full socket buffer from stalling the loop, and MSG_NOSIGNAL keeps a
      // send to a closed connection from killing the test with SIGPIPE.
      if (!closed[i]) ::send(fds[i], chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      closed[i] = closed[i] || ClosedByServer(fds[i]);
      all = all && closed[i];
    }
    if (all) break;
    std::this_thread::sleep_for(50ms);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    EXPECT_TRUE(closed[i]) << i;
    ::close(fds[i]);
  }
  EXPECT_LT(took, 5s) << "the slow bodies were not cut at their deadline";
  EXPECT_EQ(counts_.broken.load(), 2);
  // The workers that held the two slow bodies must be free again.
  EXPECT_EQ(Send(port_, Call{"POST", "/after", "x", {}, false}).body, "/after|1");
}

TEST_F(SlowClientTest, PipelinedRequestsAreEachAnswered) {
  StartServer(SmallSizes());
  // Sent in one piece, so the server may read the start of the second request along with the first
  // body and must keep those bytes for the next round.
  const std::string two = RawRequest("POST", "/one", {"Host: 127.0.0.1", "Content-Length: 3"}, "abc") +
                          RawRequest("POST", "/two", {"Host: 127.0.0.1", "Content-Length: 2", "Connection: close"}, "de");
  const std::string reply = RawExchange(port_, two);
  EXPECT_NE(reply.find("/one|3"), std::string::npos) << reply;
  EXPECT_NE(reply.find("/two|2"), std::string::npos) << reply;
}

TEST_F(SlowClientTest, AChunkedBodySentWithItsHeadIsServed) {
  StartServer(SmallSizes());
  // Chunks of 3 and 2 bytes make the 5 in the reply. Body bytes that arrive together with the head
  // must still reach the body's reader.
  const std::string reply = RawExchange(
      port_, RawRequest("POST", "/chunked", {"Host: 127.0.0.1", "Transfer-Encoding: chunked", "Connection: close"},
                        "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"));
  EXPECT_EQ(RawStatus(reply), 200) << reply;
  EXPECT_NE(reply.find("/chunked|5"), std::string::npos) << reply;
}

TEST_F(SlowClientTest, KeptAliveConnectionsServeSeveralRequests) {
  StartServer(SmallSizes());
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port_));
  session.setTimeout(Poco::Timespan(60, 0));
  session.setKeepAlive(true);
  for (int i = 0; i < 5; ++i) {
    // The body grows with i, from "/k0|0" to "/k4|4", so bytes left over from an earlier request
    // would show in the length.
    const auto reply = Send(session, Call{"POST", "/k" + std::to_string(i), std::string(i, 'x'), {}, false});
    EXPECT_EQ(reply.body, "/k" + std::to_string(i) + "|" + std::to_string(i));
  }
  // One connection served them all.
  EXPECT_FALSE(ClosedByServer(session.socket().impl()->sockfd()));
}

TEST_F(SlowClientTest, AnIdleKeptAliveConnectionIsClosedAfterTheKeepAliveTime) {
  StartServer(SmallSizes());
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port_));
  session.setTimeout(Poco::Timespan(60, 0));
  session.setKeepAlive(true);
  EXPECT_EQ(Send(session, Call{"POST", "/once", "", {}, false}).status, 200);
  // Still open after 300 ms, so the later close comes from the keep-alive time and not from the
  // end of the reply.
  EXPECT_FALSE(ClosedByServer(session.socket().impl()->sockfd(), 300ms));
  EXPECT_TRUE(ClosedByServer(session.socket().impl()->sockfd(), 10s));
}

TEST_F(SlowClientTest, BeyondTheBoundTheLongestWaitingKeptAliveConnectionsAreClosedFirst) {
  ServerSizes sizes = SmallSizes();
  sizes.max_waiting = 3;
  // Both times are far above the 10 s waits below, so only the bound of 3 can explain a close.
  sizes.keep_alive_seconds = 60;
  sizes.head_timeout = 60s;
  StartServer(sizes);
  std::vector<std::unique_ptr<Poco::Net::HTTPClientSession>> sessions;
  // The requests run one after another, so session 0 has waited longest. With 5 connections and
  // room for 3, the first two must go.
  for (int i = 0; i < 5; ++i) {
    sessions.push_back(std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", static_cast<Poco::UInt16>(port_)));
    sessions.back()->setTimeout(Poco::Timespan(60, 0));
    sessions.back()->setKeepAlive(true);
    EXPECT_EQ(Send(*sessions.back(), Call{"POST", "/s", "", {}, false}).status, 200) << i;
  }
  auto fd = [&](int i) { return sessions[static_cast<std::size_t>(i)]->socket().impl()->sockfd(); };
  EXPECT_TRUE(ClosedByServer(fd(0), 10s));
  EXPECT_TRUE(ClosedByServer(fd(1), 10s));
  for (int i = 2; i < 5; ++i) EXPECT_FALSE(ClosedByServer(fd(i), 300ms)) << i;
  // A new client is still served; it makes room by closing the oldest left.
  EXPECT_EQ(Send(port_, Call{"POST", "/new", "", {}, false}).status, 200);
}

TEST_F(SlowClientTest, AnOversizedHeadIsRefused431) {
  StartServer(SmallSizes());
  const std::string reply =
      RawExchange(port_, RawRequest("GET", "/big", {"Host: 127.0.0.1", "X-Big: " + std::string(80 << 10, 'b')}));
  EXPECT_EQ(RawStatus(reply), 431) << reply.substr(0, 80);
}

TEST_F(SlowClientTest, StopAllEndsABodyInProgress) {
  ServerSizes sizes = SmallSizes();
  // Keeps the body's own deadline out of the way: only StopAll can end the wait in this test.
  sizes.body_base_timeout = 60s;
  StartServer(sizes);
  const int fd = ConnectLoopback(port_);
  ASSERT_GE(fd, 0);
  // Declares 1000 bytes and sends 1, which leaves the handler waiting for the other 999.
  const std::string head = RawRequest("POST", "/body", {"Host: 127.0.0.1", "Content-Length: 1000"}, "x");
  ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  // Without this wait StopAll could come before the handler had begun, and no broken body would be
  // counted.
  ASSERT_TRUE(Eventually([&] { return counts_.begun.load() == 1; }, 10s));
  server_->StopAll();
  EXPECT_TRUE(ClosedByServer(fd, 10s));
  ::close(fd);
  server_.reset();  // returns: nothing is left waiting for the body
  // Read only after the server is gone, when no handler can still be about to count.
  EXPECT_EQ(counts_.broken.load(), 1);
}

}  // namespace
}  // namespace quorvel::http
