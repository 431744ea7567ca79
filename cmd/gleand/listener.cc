#include "listener.h"

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>

namespace quorvel::gleand {

Expected<Listener> ListenOnFirstFreePort(const std::string& host, int first_port, int tries) {
  std::string last_error = "no port to try";
  for (int i = 0; i < tries; ++i) {
    const int port = first_port + i;
    if (port > 65535) break;
    try {
      Listener listener;
      listener.socket.bind(Poco::Net::SocketAddress(host, static_cast<Poco::UInt16>(port)),
                           /*reuseAddress=*/false, /*reusePort=*/false);
      listener.socket.listen();
      listener.port = port;
      return listener;
    } catch (const Poco::Exception& e) {
      last_error = "listen tcp " + host + ":" + std::to_string(port) + ": " + e.displayText();
    }
  }
  return Fail(last_error);
}

}  // namespace quorvel::gleand
