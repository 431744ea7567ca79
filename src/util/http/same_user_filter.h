#pragma once
// Loopback servers serve only the account they run as: the local API reads the owner's documents
// and gleand the text of any file the owner can read, so another user of the machine must not
// reach them. Host and Origin checks keep web pages out, not other local accounts.
#include <sys/types.h>

#include <Poco/Net/TCPServer.h>

namespace quorvel::http {

// Accepts a connection only when the kernel shows the client's socket as owned by `owner` or by
// root. Any other client, and one whose owner cannot be found, is logged and closed before a
// byte is read or written: the client sees the connection end with no reply.
class SameUserFilter final : public Poco::Net::TCPServerConnectionFilter {
 public:
  explicit SameUserFilter(uid_t owner) : owner_(owner) {}
  bool accept(const Poco::Net::StreamSocket& socket) override;

 private:
  const uid_t owner_;
};

}  // namespace quorvel::http
