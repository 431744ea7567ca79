#include "server/local/port_choice.h"

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>

namespace quorvel::server::local {
namespace {

// Room for the connections that arrive while the pool's threads are busy.
constexpr int kBacklog = 128;

std::string Address(const std::string& host, long port) { return host + ":" + std::to_string(port); }

}  // namespace

long PortOfTry(int i, int first_port) { return first_port + static_cast<long>(i) * (i + 1) / 2; }

Expected<Listener> ListenOnFirstFreePort(const std::string& host, int first_port, int tries) {
  std::string last_error = "no port to try";
  for (int i = 0; i < tries; ++i) {
    const long port = PortOfTry(i, first_port);
    if (port < 1 || port > 65535) {
      last_error = "listen tcp " + Address(host, port) + ": invalid port";
      continue;
    }
    try {
      Listener listener;
      listener.socket.bind(Poco::Net::SocketAddress(host, static_cast<Poco::UInt16>(port)),
                           /*reuseAddress=*/false, /*reusePort=*/false);
      listener.socket.listen(kBacklog);
      listener.port = static_cast<int>(port);
      return listener;
    } catch (const Poco::Exception& e) {
      last_error = "listen tcp " + Address(host, port) + ": " + e.displayText();
    }
  }
  return Fail(last_error);
}

}  // namespace quorvel::server::local
