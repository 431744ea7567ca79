#pragma once
// After a reply on a kept-alive connection, its worker may wait a short while for the next
// request's head instead of giving the connection back to the arrivals thread at once: a client
// that sends its next request straight away is then served on the same thread, without the two
// thread wake-ups and the epoll changes of the way round. Only a head that arrives whole within
// the short wait is served here; anything slower goes back to the arrivals thread, which bounds
// it as before.
#include <chrono>
#include <cstddef>
#include <optional>

#include "util/http/deadline_socket.h"

namespace quorvel::http {

struct NextHead {
  enum class Outcome {
    kArrived,  // the whole head is held by the socket: serve it
    kClosed,   // the client ended or failed: drop the connection
    kLater,    // no whole head yet: give the connection back to the arrivals thread
  };
  Outcome outcome = Outcome::kLater;
  // When the first byte of the next request came, if one did: its head deadline counts from
  // there.
  std::optional<SteadyTime> began;
};

// Waits up to `wait` for the next request's head, reading what comes into the socket's held
// bytes. Stops reading once more than max_head_bytes are held (kLater: the arrivals thread then
// refuses it). A head already held (sent along with the last request) is kArrived at once.
NextHead WaitBrieflyForNextHead(DeadlineSocketImpl& socket, std::chrono::microseconds wait,
                                std::size_t max_head_bytes);

}  // namespace quorvel::http
