#pragma once
// Listening sockets on a loopback address. SO_REUSEADDR is set, SO_REUSEPORT never: on Linux the
// first only lets a listener bind over connections of an earlier one still in TIME_WAIT (so a
// server restarted on its port binds at once), and never lets two listeners share a port, which
// the second would; so a second service cannot take a port one already holds.
#include <functional>
#include <string>

#include <Poco/Net/ServerSocket.h>

#include "util/base/error.h"

namespace quorvel::http {

// Poco's and the kernel's usual backlog of connections waiting to be accepted.
inline constexpr int kDefaultBacklog = 64;

struct Listener {
  Poco::Net::ServerSocket socket;
  int port = 0;
};

// The port of try i, from 0. A value outside 1..65535 names no port.
using PortOfTry = std::function<long(int i)>;

// Listens on host at the port of the first of `tries` tries that binds. A try whose port is out
// of range fails at once with "invalid port". Fails with the last try's error,
// "listen tcp <host>:<port>: <reason>", or "no port to try" when tries is 0.
Expected<Listener> ListenOnFirstFreePort(const std::string& host, int tries, const PortOfTry& port_of_try,
                                         int backlog = kDefaultBacklog);

// Listens on host:port alone.
Expected<Listener> ListenOn(const std::string& host, long port, int backlog = kDefaultBacklog);

}  // namespace quorvel::http
