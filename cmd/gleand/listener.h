#pragma once
// The listening socket: the first port of a range that can be bound on the loopback address.
#include <string>

#include "util/base/error.h"
#include "util/http/listener.h"

namespace quorvel::gleand {

inline constexpr int kFirstPort = 21003;
inline constexpr int kPortTries = 10001;  // ports 21003 to 31003

using Listener = http::Listener;

// Tries host:first_port, host:first_port + 1, ... (tries ports in all) and listens on the first
// that binds. A port is never shared with another listener (SO_REUSEADDR only, never
// SO_REUSEPORT: see util/http/listener.h). Fails with the last bind or listen error when none can
// be bound.
Expected<Listener> ListenOnFirstFreePort(const std::string& host, int first_port, int tries);

}  // namespace quorvel::gleand
