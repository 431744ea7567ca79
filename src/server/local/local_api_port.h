#pragma once
// The port on which the local API listens, as decimal text: "0" until it is bound. The
// cloud-documents login builds its callback address from it.
#include <string>

namespace quorvel::server::local {

std::string LocalApiPort();
void SetLocalApiPort(int port);

}  // namespace quorvel::server::local
