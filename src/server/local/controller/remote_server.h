#pragma once
// "/start_remote_server" and "/stop_remote_server": switch this machine's LAN server on and off
// and remember the outcome in "RemoteServerStatus" for the next start of the service.
#include <chrono>

#include "server/local/controller/deps.h"
#include "server/local/controller/exchange.h"

namespace quorvel::server::local::controller {

// How long a start waits at most for the server to take requests or fail.
inline constexpr std::chrono::seconds kStartWait{3};

Reply StartRemoteServer(const Deps& deps, const Request& request);
Reply StopRemoteServer(const Deps& deps, const Request& request);

}  // namespace quorvel::server::local::controller
