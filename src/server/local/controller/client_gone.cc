#include "server/local/controller/client_gone.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/StreamSocket.h>

namespace quorvel::server::local::controller {

bool PeerClosed(int fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  int ready = 0;
  do {
    ready = ::poll(&p, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return true;
  // Readable without hang-up: either data (a pipelined request) or the end of the stream.
  char c;
  const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0;
}

std::function<bool()> ClientGoneCheck(const Poco::Net::StreamSocket& socket) {
  // The copy shares the connection's socket, which thus stays open as long as the check lives.
  return [socket] { return PeerClosed(socket.impl()->sockfd()); };
}

std::function<bool()> ClientGoneCheck(Poco::Net::HTTPServerRequest& req) {
  auto* impl = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&req);
  if (!impl) return {};
  return ClientGoneCheck(impl->socket());
}

}  // namespace quorvel::server::local::controller
