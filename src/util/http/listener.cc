/*
 * The ports that a callback names are tried in order, and the first socket that both binds and
 * listens is returned. Each failed try overwrites the error text, so the last one is reported;
 * ListenOn is the same walk with one try.
 */
#include "util/http/listener.h"

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>

namespace quorvel::http {
namespace {

std::string Address(const std::string& host, long port) { return host + ":" + std::to_string(port); }

}  // namespace

Expected<Listener> ListenOnFirstFreePort(const std::string& host, int tries, const PortOfTry& port_of_try,
                                         int backlog) {
  std::string last_error = "no port to try";
  for (int i = 0; i < tries; ++i) {
    const long port = port_of_try(i);
    // This comes before the cast to 16 bits, which would turn 65537 into port 1.
    if (port < 1 || port > 65535) {
      last_error = "listen tcp " + Address(host, port) + ": invalid port";
      continue;
    }
    try {
      // Each try has its own socket, which closes when a failed bind or listen throws.
      Listener listener;
      listener.socket.bind(Poco::Net::SocketAddress(host, static_cast<Poco::UInt16>(port)),
                           /*reuseAddress=*/true, /*reusePort=*/false);
      listener.socket.listen(backlog);
      listener.port = static_cast<int>(port);
      return listener;
    } catch (const Poco::Exception& e) {
      last_error = "listen tcp " + Address(host, port) + ": " + e.displayText();
    }
  }
  return Fail(last_error);
}

Expected<Listener> ListenOn(const std::string& host, long port, int backlog) {
  return ListenOnFirstFreePort(host, 1, [port](int) { return port; }, backlog);
}

}  // namespace quorvel::http
