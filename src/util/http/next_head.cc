/*
 * Data is polled for and read over a short time into the socket's held bytes, until a whole head
 * is there, the client is gone, or time or room runs out. The bytes stay with the socket, so its
 * next reader gets them in order.
 */
#include "util/http/next_head.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <ctime>
#include <string_view>

namespace quorvel::http {

NextHead WaitBrieflyForNextHead(DeadlineSocketImpl& socket, std::chrono::microseconds wait,
                                std::size_t max_head_bytes) {
  using Outcome = NextHead::Outcome;
  const auto now = std::chrono::steady_clock::now();
  const auto end = now + wait;
  NextHead next;
  std::size_t held = socket.Held().size();
  // When these bytes came is not known, so their time counts from this call.
  if (held > 0) next.began = now;
  if (HeadEnd(socket.Held()) != std::string_view::npos) {
    next.outcome = Outcome::kArrived;
    return next;
  }
  char buf[4096];
  // The limit is checked before a read: with a limit of 65536 and 65000 held, one more read may
  // bring it to 69096, and then the loop ends with kLater.
  while (held <= max_head_bytes) {
    // Wait for readiness, but not past the end of the short wait: poll's milliseconds are too
    // coarse for it, ppoll takes the rest exactly.
    const auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    pollfd p{socket.sockfd(), POLLIN, 0};
    const int ready = ::ppoll(&p, 1, &timeout, nullptr);
    if (ready == 0) break;
    if (ready < 0 && errno != EINTR) {
      next.outcome = Outcome::kClosed;
      return next;
    }
    // The socket is blocking, and after an interrupted ppoll there may be no data, so a plain recv
    // could outlast the wait. It is used instead of receiveBytes, which would hand out the held
    // bytes again.
    const ssize_t n = ::recv(socket.sockfd(), buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      if (!next.began) next.began = std::chrono::steady_clock::now();
      socket.Append(std::string_view(buf, static_cast<std::size_t>(n)));
      held += static_cast<std::size_t>(n);
      if (HeadEnd(socket.Held()) != std::string_view::npos) {
        next.outcome = Outcome::kArrived;
        return next;
      }
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      next.outcome = Outcome::kClosed;  // the end of the stream, or a failure
      return next;
    }
  }
  return next;
}

}  // namespace quorvel::http
