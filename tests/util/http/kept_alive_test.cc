// Kept-alive connections against a Server over real HTTP on 127.0.0.1: requests that follow one
// another at once are answered in order on the one connection, a slow next head still meets its
// deadline, a connection that keeps sending leaves room for others, and one that ends right
// after a reply is let go.
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include "support/eventually.h"
#include "util/http/echo_routes.h"
#include "util/http/http_client.h"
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
using quorvel::testing::RawRequest;
using quorvel::testing::Send;
using quorvel::testing::SmallSizes;

struct RawReply {
  int status = 0;
  std::string body;
};

// Reads one reply with a Content-Length from fd, keeping what came past it in `buffer` for the
// next; status 0 when the connection ended first.
RawReply ReadReply(int fd, std::string& buffer) {
  const timeval bound{30, 0};  // a server that never answers fails the test instead of hanging it
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  auto fill = [&] {
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) buffer.append(chunk, static_cast<std::size_t>(n));
    return n > 0;
  };
  std::size_t head_end;
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos)
    if (!fill()) return {};
  const std::string head = buffer.substr(0, head_end);
  const auto length_at = head.find("Content-Length: ");
  if (length_at == std::string::npos) return {};
  const std::size_t length = std::strtoul(head.c_str() + length_at + 16, nullptr, 10);
  while (buffer.size() < head_end + 4 + length)
    if (!fill()) return {};
  RawReply reply{quorvel::testing::RawStatus(head), buffer.substr(head_end + 4, length)};
  buffer.erase(0, head_end + 4 + length);
  return reply;
}

bool SendAll(int fd, const std::string& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// The descriptors this process has open.
int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

class KeptAliveTest : public ::testing::Test {
 protected:
  void StartServer(const ServerSizes& sizes) {
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    port_ = socket.address().port();
    server_ = std::make_unique<Server>("test-kept", socket, new quorvel::testing::EchoRoutes(counts_), sizes);
    server_->Start();
  }

  // The small server with a single worker: a connection held by it would hold every other.
  static ServerSizes OneWorker() {
    ServerSizes sizes = SmallSizes();
    sizes.max_threads = 1;
    return sizes;
  }

  quorvel::testing::EchoCounts counts_;
  int port_ = 0;
  std::unique_ptr<Server> server_;
};

TEST_F(KeptAliveTest, RequestsBackToBackOnOneConnectionAreAnsweredInOrder) {
  StartServer(SmallSizes());
  constexpr int kRequests = 60;
  auto request = [](int i) {
    return RawRequest("POST", "/r" + std::to_string(i),
                      {"Host: 127.0.0.1", "Content-Length: " + std::to_string(i % 7)}, std::string(i % 7, 'x'));
  };
  const struct {
    const char* label;
    bool all_at_once;  // every request written before any reply is read (pipelined)
  } cases[] = {{"each after the last reply", false}, {"all written at once", true}};
  for (const auto& c : cases) {
    const int fd = ConnectLoopback(port_);
    ASSERT_GE(fd, 0) << c.label;
    if (c.all_at_once) {
      std::string all;
      for (int i = 0; i < kRequests; ++i) all += request(i);
      ASSERT_TRUE(SendAll(fd, all)) << c.label;
    }
    std::string buffer;
    for (int i = 0; i < kRequests; ++i) {
      if (!c.all_at_once) {
        ASSERT_TRUE(SendAll(fd, request(i))) << c.label << " " << i;
      }
      const RawReply reply = ReadReply(fd, buffer);
      ASSERT_EQ(reply.status, 200) << c.label << " " << i;
      EXPECT_EQ(reply.body, "/r" + std::to_string(i) + "|" + std::to_string(i % 7)) << c.label;
    }
    EXPECT_TRUE(buffer.empty()) << c.label;
    EXPECT_FALSE(ClosedByServer(fd)) << c.label;  // one connection served them all
    ::close(fd);
  }
}

// A client that starts its next head at once after a reply, then sends it a line at a time:
// it must not hold the worker, and its head deadline holds as for any other.
TEST_F(KeptAliveTest, ASlowHeadRightAfterAReplyStillMeetsItsDeadline) {
  StartServer(OneWorker());
  const int fd = ConnectLoopback(port_);
  ASSERT_GE(fd, 0);
  std::string buffer;
  ASSERT_TRUE(SendAll(fd, RawRequest("POST", "/first", {"Host: 127.0.0.1", "Content-Length: 0"})));
  ASSERT_EQ(ReadReply(fd, buffer).body, "/first|0");

  ASSERT_TRUE(SendAll(fd, "POST /slow HTTP/1.1\r\n"));
  const auto began = std::chrono::steady_clock::now();
  bool other_served = false;
  std::string rest;
  for (int line = 0; std::chrono::steady_clock::now() - began < 10s; ++line) {
    if (!SendAll(fd, "X-Slow-" + std::to_string(line) + ": a\r\n")) break;
    if (line == 2) {
      // The only worker is free for another client meanwhile.
      other_served = Send(port_, Call{"POST", "/other", "ab", {}, false}).body == "/other|2";
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) > 0) break;
  }
  char chunk[512];
  for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) rest.append(chunk, static_cast<std::size_t>(n));
  const auto took = std::chrono::steady_clock::now() - began;
  ::close(fd);
  EXPECT_TRUE(other_served);
  EXPECT_EQ(quorvel::testing::RawStatus(rest), 408) << rest;
  // Closed at the head deadline (1.5 s from the head's first byte), not at some later bound.
  EXPECT_LT(took, 3s);
  EXPECT_EQ(counts_.begun.load(), 2);  // the slow request never reached the route
}

// The busy connection writes all its requests at once, so that a worker finds the next one
// there every time it finishes one.
TEST_F(KeptAliveTest, AConnectionThatKeepsSendingDoesNotStarveAnother) {
  StartServer(OneWorker());
  constexpr int kBusyRequests = 20000;
  std::string busy_requests;
  for (int i = 0; i < kBusyRequests; ++i)
    busy_requests += RawRequest("POST", "/busy", {"Host: 127.0.0.1", "Content-Length: 0"});
  std::atomic<int> busy_answered{0};
  const int busy_fd = ConnectLoopback(port_);
  ASSERT_GE(busy_fd, 0);
  std::thread writer([&] { SendAll(busy_fd, busy_requests); });
  std::thread reader([&] {
    std::string buffer;
    while (ReadReply(busy_fd, buffer).status == 200) ++busy_answered;
  });
  const bool busy_begun = Eventually([&] { return busy_answered >= 20; }, 30s);
  const auto reply = Send(port_, Call{"POST", "/other", "abc", {}, false});
  const int answered_meanwhile = busy_answered;
  ::shutdown(busy_fd, SHUT_RDWR);  // ends both of the busy client's threads
  writer.join();
  reader.join();
  ::close(busy_fd);
  EXPECT_TRUE(busy_begun);
  EXPECT_EQ(reply.body, "/other|3");
  // Answered while the busy connection still had requests waiting, not once it was through.
  EXPECT_LT(answered_meanwhile, kBusyRequests);
}

TEST_F(KeptAliveTest, AConnectionClosedRightAfterAReplyIsLetGo) {
  ServerSizes sizes = OneWorker();
  sizes.keep_alive_seconds = 60;  // only the client's end can free it in time
  StartServer(sizes);
  const int before = OpenDescriptors();
  const struct {
    const char* label;
    int how;  // how the client ends: shutdown's argument, or -1 to close
  } cases[] = {{"closed", -1}, {"sending side shut", SHUT_WR}, {"both sides shut", SHUT_RDWR}};
  for (const auto& c : cases) {
    for (int round = 0; round < 10; ++round) {
      const int fd = ConnectLoopback(port_);
      ASSERT_GE(fd, 0) << c.label;
      std::string buffer;
      ASSERT_TRUE(SendAll(fd, RawRequest("POST", "/once", {"Host: 127.0.0.1", "Content-Length: 0"}))) << c.label;
      ASSERT_EQ(ReadReply(fd, buffer).status, 200) << c.label;
      if (c.how >= 0) {
        ::shutdown(fd, c.how);
        EXPECT_TRUE(ClosedByServer(fd, 10s)) << c.label;
      }
      ::close(fd);
    }
  }
  EXPECT_TRUE(Eventually([&] { return OpenDescriptors() <= before; }, 10s)) << OpenDescriptors() << " > " << before;
  // The one worker is free.
  EXPECT_EQ(Send(port_, Call{"POST", "/after", "x", {}, false}).body, "/after|1");
}

}  // namespace
}  // namespace quorvel::http
