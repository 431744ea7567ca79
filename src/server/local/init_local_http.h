#pragma once
// The last step of scoutd's start-up: the local API serves for the life of the process.
#include <memory>
#include <string>

#include "server/local/controller/deps.h"
#include "server/local/local_server.h"
#include "util/base/error.h"

namespace quorvel::server::local {

// Registers the routes over deps, binds the first free port of 10002, 10003, 10005, ... on
// 127.0.0.1, writes the PortFile (a failure prints "write fail" and serving goes on), prints
// "http start:" and the port, and starts serving on the server's own threads. The port option
// is ignored; the server's Port() is the local API's port.
//
// When no port can be bound, nothing is written to the PortFile and the last listen error is
// returned: start-up must then report it and end with a non-zero status.
Expected<std::unique_ptr<LocalServer>> InitLocalHttp(const controller::Deps& deps, const std::string& app_port_file,
                                                     const std::string& port);

// Blocks until the server stops, then prints "http fail: " and the reason.
void ServeUntilStopped(LocalServer& server);

}  // namespace quorvel::server::local
