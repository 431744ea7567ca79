#pragma once
// The last step of scoutd's start-up: the local API serves for the life of the process.
#include <string>

#include "util/common/error.h"

namespace quorvel::server::local {

// Registers the routes, binds the first free port of 10002, 10003, 10005, ... on 127.0.0.1,
// sets LocalApiPort, writes the PortFile (a failure prints "write fail" and serving goes on),
// prints "http start:" and the port, then serves until serving ends, after which it prints
// "http fail: " and the reason and returns. The port option is ignored.
//
// When no port can be bound, nothing is written to the PortFile and the last listen error is
// returned: start-up must then report it and end with a non-zero status.
Expected<void> InitLocalHttp(const std::string& app_port_file, const std::string& port);

}  // namespace quorvel::server::local
