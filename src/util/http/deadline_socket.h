#pragma once
// A connection socket whose reads stop at a deadline for the whole request part being read,
// not per read as a receive timeout does: a client that sends one byte now and then would
// otherwise hold its thread for as long as it likes. It also hands out first the bytes that
// were taken from the socket before the HTTP machinery saw it (the request head, read while
// waiting for it to be complete, and what a session had buffered past its request).
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <Poco/Net/StreamSocketImpl.h>

namespace quorvel::http {

using SteadyTime = std::chrono::steady_clock::time_point;

class DeadlineSocketImpl final : public Poco::Net::StreamSocketImpl {
 public:
  // Takes the connected socket fd, which must be blocking.
  explicit DeadlineSocketImpl(poco_socket_t fd);

  // Reads past the deadline throw Poco::TimeoutException; none stops reads again.
  void SetDeadline(std::optional<SteadyTime> deadline);
  bool Expired() const;

  // Bytes already taken from the socket: Append adds behind those held, Unread puts bytes back
  // in front of them.
  void Append(std::string_view bytes);
  void Unread(std::string_view bytes);
  // The bytes held, to look at.
  std::string Held() const;

  // Shuts the connection down, so that a read or write in progress ends, and fails later reads.
  void Abort();

  using Poco::Net::StreamSocketImpl::receiveBytes;
  int receiveBytes(void* buffer, int length, int flags = 0) override;
  void close() override;

 private:
  ~DeadlineSocketImpl() override = default;

  mutable std::mutex mu_;  // guards everything below, and the fd against close while Abort runs
  std::string held_;
  std::optional<SteadyTime> deadline_;
  bool expired_ = false;
  bool aborted_ = false;
};

// Where the request head in bytes ends (just past its blank line), or npos while it has not
// arrived whole. Blank lines before the request line are not the end.
std::size_t HeadEnd(std::string_view bytes);

}  // namespace quorvel::http
