#pragma once
// The LAN server's routes, in the order of registration.
#include <string_view>

#include "server/lan/controller/lan_request.h"

namespace quorvel::server::lan {

// The handler of this method and path; none for any other.
controller::Handler FindLanRoute(std::string_view method, std::string_view path);

}  // namespace quorvel::server::lan
