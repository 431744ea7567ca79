#include "util/http/same_user_filter.h"

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include "platform/socket_owner.h"
#include "util/http/messages.h"
#include "util/log/log.h"

namespace quorvel::http {

bool SameUserFilter::accept(const Poco::Net::StreamSocket& socket) {
  std::string client = "?";
  int port = 0;
  try {
    const Poco::Net::SocketAddress server_end = socket.address();
    const Poco::Net::SocketAddress client_end = socket.peerAddress();
    client = client_end.toString();
    port = server_end.port();
    // The client's socket is the one whose own address is our peer's and whose peer is us.
    const auto client_own = platform::TcpEndpoint::Of(client_end.addr());
    const auto client_peer = platform::TcpEndpoint::Of(server_end.addr());
    if (!client_own || !client_peer) {
      LOGE(msg::kUnknownUser, " ", client, " port:", port, " not a TCP address");
      return false;
    }
    const Expected<uid_t> uid = platform::TcpSocketOwner(*client_own, *client_peer);
    if (!uid) {
      LOGE(msg::kUnknownUser, " ", client, " port:", port, " ", uid.error());
      return false;
    }
    if (*uid == owner_ || *uid == 0) return true;
    LOGE(msg::kOtherUser, static_cast<long>(*uid), " port:", port);
    return false;
  } catch (const Poco::Exception& e) {
    // A client gone before the look (its addresses are no longer known) is refused too.
    LOGE(msg::kUnknownUser, " ", client, " port:", port, " ", e.displayText());
    return false;
  }
}

}  // namespace quorvel::http
