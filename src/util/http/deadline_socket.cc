/*
 * Reads are served first from bytes held in memory and then from the socket, where a poll loop
 * keeps the whole wait within one deadline. The mutex covers the held bytes, the deadline and the
 * flags, but is let go before polling, so that Abort can shut the connection down under a waiting
 * read. HeadEnd is a separate scan that tells where a request head ends.
 */
#include "util/http/deadline_socket.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>

namespace quorvel::http {

DeadlineSocketImpl::DeadlineSocketImpl(poco_socket_t fd) : Poco::Net::StreamSocketImpl(fd) {}

void DeadlineSocketImpl::SetDeadline(std::optional<SteadyTime> deadline) {
  std::lock_guard lk(mu_);
  deadline_ = deadline;
}

bool DeadlineSocketImpl::Expired() const {
  std::lock_guard lk(mu_);
  return expired_;
}

void DeadlineSocketImpl::Append(std::string_view bytes) {
  std::lock_guard lk(mu_);
  held_.append(bytes);
}

void DeadlineSocketImpl::Unread(std::string_view bytes) {
  std::lock_guard lk(mu_);
  held_.insert(0, bytes);
}

std::string DeadlineSocketImpl::Held() const {
  std::lock_guard lk(mu_);
  return held_;
}

void DeadlineSocketImpl::Abort() {
  std::lock_guard lk(mu_);
  aborted_ = true;
  if (sockfd() != POCO_INVALID_SOCKET) ::shutdown(sockfd(), SHUT_RDWR);
}

void DeadlineSocketImpl::close() {
  std::lock_guard lk(mu_);
  Poco::Net::StreamSocketImpl::close();
}

int DeadlineSocketImpl::receiveBytes(void* buffer, int length, int flags) {
  std::optional<SteadyTime> deadline;
  {
    std::lock_guard lk(mu_);
    if (aborted_) throw Poco::Net::ConnectionAbortedException();
    // Held bytes go out even past the deadline, since they need no wait. With 10 held and a length
    // of 4, this call returns 4 and leaves 6. A read with flags, such as a peek, goes to the
    // socket instead.
    if (flags == 0 && length > 0 && !held_.empty()) {
      const std::size_t n = std::min(held_.size(), static_cast<std::size_t>(length));
      std::memcpy(buffer, held_.data(), n);
      held_.erase(0, n);
      return static_cast<int>(n);
    }
    deadline = deadline_;
  }
  if (deadline) {
    // Wait for data only as long as the deadline leaves; the read itself then does not block.
    for (;;) {
      // Rounding up makes a remaining 0.3 ms count as 1; rounded down to 0 it would expire early.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        std::lock_guard lk(mu_);
        expired_ = true;
        throw Poco::TimeoutException("request did not arrive in time");
      }
      pollfd p{sockfd(), POLLIN, 0};
      // The cap keeps the value within poll's int. A timeout or a signal goes round again, where
      // the time left is worked out anew.
      const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
      if (r > 0 || (r < 0 && errno != EINTR)) break;  // data, end or error: the read reports it
    }
    // Shut down by Abort while waiting: a failure, not the client's end of the body.
    std::lock_guard lk(mu_);
    if (aborted_) throw Poco::Net::ConnectionAbortedException();
  }
  return Poco::Net::StreamSocketImpl::receiveBytes(buffer, length, flags);
}

std::size_t HeadEnd(std::string_view bytes) {
  std::size_t start = 0;
  while (start < bytes.size() && (bytes[start] == '\r' || bytes[start] == '\n')) ++start;
  // In "GET / HTTP/1.1\r\n\r\n" the first newline is at 15 and "\r\n" follows it, so the result is
  // 18. Bare "\n" line ends count as well.
  for (std::size_t i = bytes.find('\n', start); i != std::string_view::npos; i = bytes.find('\n', i + 1)) {
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') return i + 2;
    if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
  }
  return std::string_view::npos;
}

}  // namespace quorvel::http
