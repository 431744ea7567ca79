#pragma once
// The machine's network interfaces with their IPv4 and hardware addresses (getifaddrs).
#include <cstdint>
#include <string>
#include <vector>

#include "util/base/error.h"

namespace quorvel::platform {

struct NetInterface {
  std::string name;
  bool up = false;
  bool loopback = false;
  std::vector<std::string> ipv4;       // dotted form, in the order the system lists them
  std::vector<std::uint8_t> hw_addr;   // empty when the interface has none (or only zeros)
};

// Every interface, in the system's interface order; the error text of getifaddrs on failure.
Expected<std::vector<NetInterface>> ListInterfaces();

}  // namespace quorvel::platform
