#pragma once
// The TCP port of this machine's LAN server as decimal text, which is also the port at which
// this machine calls the LAN servers of others. Set once by start-up before any task starts.
#include <string>

namespace quorvel::global {

void SetRemoteServPort(std::string port);
const std::string& RemoteServPort();

}  // namespace quorvel::global
