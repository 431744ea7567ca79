#pragma once
// Slow clients for the tests: connections to 127.0.0.1 that send a request head one header line
// now and then and never finish it, and note when the server closes each.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::testing {

// A blocking TCP connection to 127.0.0.1:port; -1 when it fails.
inline int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True once the server has ended the connection (end of stream or reset), reading and dropping
// whatever it sent before; waits up to `wait`.
inline bool ClosedByServer(int fd, std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
  const auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) return false;
    char buf[512];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
}

class SlowClients {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens `count` connections that each send a request line at once and then a header line
  // every `every`.
  SlowClients(int port, int count, std::chrono::milliseconds every) : every_(every) {
    for (int i = 0; i < count; ++i) {
      Conn c;
      c.fd = ConnectLoopback(port);
      if (c.fd < 0) throw std::runtime_error("slow client: connect failed");
      c.opened = Clock::now();
      const std::string line = "POST /slow/" + std::to_string(i) + " HTTP/1.1\r\n";
      ::send(c.fd, line.data(), line.size(), MSG_NOSIGNAL);
      conns_.push_back(c);
    }
    thread_ = std::thread([this] { Run(); });
  }

  ~SlowClients() {
    stop_ = true;
    thread_.join();
    for (const Conn& c : conns_) ::close(c.fd);
  }

  SlowClients(const SlowClients&) = delete;
  SlowClients& operator=(const SlowClients&) = delete;

  int Count() const { return static_cast<int>(conns_.size()); }

  int StillOpen() const {
    std::lock_guard lk(mu_);
    int open = 0;
    for (const Conn& c : conns_) open += c.closed ? 0 : 1;
    return open;
  }

  // The longest any closed connection was open; only meaningful once all are closed.
  Clock::duration LongestOpen() const {
    std::lock_guard lk(mu_);
    Clock::duration longest{};
    for (const Conn& c : conns_)
      if (c.closed) longest = std::max(longest, *c.closed - c.opened);
    return longest;
  }

  // The header lines each connection sent.
  int LinesSent() const { return lines_; }

 private:
  struct Conn {
    int fd = -1;
    Clock::time_point opened;
    std::optional<Clock::time_point> closed;
  };

  void Run() {
    auto next_line = Clock::now() + every_;
    while (!stop_) {
      {
        std::lock_guard lk(mu_);
        for (Conn& c : conns_)
          if (!c.closed && ClosedByServer(c.fd)) c.closed = Clock::now();
        if (Clock::now() >= next_line) {
          const std::string line = "X-Slow-" + std::to_string(lines_) + ": a\r\n";
          for (Conn& c : conns_)
            if (!c.closed && ::send(c.fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                errno != EAGAIN)
              c.closed = Clock::now();
          ++lines_;
          next_line += every_;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  const std::chrono::milliseconds every_;
  std::vector<Conn> conns_;  // the vector itself is fixed once the thread runs
  mutable std::mutex mu_;    // guards the closed times
  std::atomic<int> lines_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace quorvel::testing
