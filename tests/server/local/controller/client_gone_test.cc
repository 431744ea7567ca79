// How a handler learns that its client closed the connection, over real loopback sockets.
#include "server/local/controller/client_gone.h"

#include <gtest/gtest.h>

#include <functional>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include "support/eventually.h"

namespace quorvel::server::local::controller {
namespace {

struct Connection {
  Poco::Net::ServerSocket listener{Poco::Net::SocketAddress("127.0.0.1", 0)};
  Poco::Net::StreamSocket client{listener.address()};
  Poco::Net::StreamSocket served = listener.acceptConnection();
};

TEST(ClientGoneTest, TellsAClosedConnectionFromAWaitingOrTalkingOne) {
  Connection c;
  const std::function<bool()> gone = ClientGoneCheck(c.served);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone());  // waiting for its reply
  c.client.sendBytes("GET / HTTP/1.1\r\n", 16);
  ASSERT_TRUE(quorvel::testing::Eventually([&] { return c.served.available() > 0; }));
  EXPECT_FALSE(gone());  // a pipelined request is no hang-up
  c.client.close();
  EXPECT_TRUE(quorvel::testing::Eventually([&] { return gone(); }));
  EXPECT_TRUE(gone());
}

TEST(ClientGoneTest, ASocketWhosePeerResetIsGone) {
  Connection c;
  c.client.setLinger(true, 0);  // close with a reset
  c.client.close();
  EXPECT_TRUE(quorvel::testing::Eventually([&] { return PeerClosed(c.served.impl()->sockfd()); }));
}

}  // namespace
}  // namespace quorvel::server::local::controller
