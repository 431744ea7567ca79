#pragma once
// This machine's IPv4 and hardware addresses as the LAN server and peer-to-peer code show them.
#include <string>
#include <vector>

#include "platform/network.h"
#include "util/base/error.h"

namespace quorvel::common {

// IPv4 addresses (dotted) of the interfaces that are up, loopback addresses (127.0.0.0/8)
// excepted, in interface order and then address order. Empty when nothing can be listed.
std::vector<std::string> GetLocalIP();
std::vector<std::string> LocalIPsOf(const std::vector<platform::NetInterface>& interfaces);

// The hardware address of every interface that has one, as lower-case hex byte pairs joined by
// ":", sorted ascending; the listing's error when the interfaces cannot be listed.
Expected<std::vector<std::string>> GetMacAddr();
std::vector<std::string> MacAddrsOf(const std::vector<platform::NetInterface>& interfaces);

}  // namespace quorvel::common
