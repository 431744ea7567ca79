#pragma once
// The local API's port: the first of 10002, 10003, 10005, 10008, ... (each step one larger than
// the step before, at most 10001 tries) that can be bound on the loopback address.
#include <string>

#include "util/base/error.h"
#include "util/http/listener.h"

namespace quorvel::server::local {

inline constexpr int kFirstPort = 10002;
inline constexpr int kPortTries = 10001;

// The port of try i (from 0): first_port + i(i+1)/2. Past 65535 it names no valid port.
long PortOfTry(int i, int first_port = kFirstPort);

using Listener = http::Listener;

// Listens on host at the port of the first try that binds. SO_REUSEADDR lets a restarted
// service bind over its old connections in TIME_WAIT; SO_REUSEPORT is never set, so a second
// listener cannot take the same port. A try past 65535 fails at once. Fails with the last try's
// error.
Expected<Listener> ListenOnFirstFreePort(const std::string& host, int first_port = kFirstPort,
                                         int tries = kPortTries);

}  // namespace quorvel::server::local
