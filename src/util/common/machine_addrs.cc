/*
 * Turns the platform's interface list into IPv4 and hardware address texts. The functions that
 * take a list filter and format it, the other two fetch it first; when that fails, the IPv4 one
 * gives an empty result and the hardware one passes the error on.
 */
#include "util/common/machine_addrs.h"

#include <algorithm>

namespace quorvel::common {

std::vector<std::string> LocalIPsOf(const std::vector<platform::NetInterface>& interfaces) {
  std::vector<std::string> ips;
  for (const auto& n : interfaces) {
    if (!n.up) continue;
    for (const auto& ip : n.ipv4) {
      if (ip.rfind("127.", 0) != 0) ips.push_back(ip);
    }
  }
  return ips;
}

std::vector<std::string> GetLocalIP() {
  auto interfaces = platform::ListInterfaces();
  return interfaces ? LocalIPsOf(*interfaces) : std::vector<std::string>{};
}

std::vector<std::string> MacAddrsOf(const std::vector<platform::NetInterface>& interfaces) {
  std::vector<std::vector<std::uint8_t>> addrs;
  for (const auto& n : interfaces) {
    if (!n.hw_addr.empty()) addrs.push_back(n.hw_addr);
  }
  // Sorted as raw bytes, before formatting; repeated addresses are kept.
  std::sort(addrs.begin(), addrs.end());
  static constexpr char kHex[] = "0123456789abcdef";
  std::vector<std::string> texts;
  for (const auto& a : addrs) {
    std::string t;
    for (std::uint8_t b : a) {
      if (!t.empty()) t += ':';
      // High half first: 0x0a becomes "0a", so each byte takes two digits.
      t += kHex[b >> 4];
      t += kHex[b & 0xf];
    }
    texts.push_back(std::move(t));
  }
  return texts;
}

Expected<std::vector<std::string>> GetMacAddr() {
  auto interfaces = platform::ListInterfaces();
  if (!interfaces) return tl::unexpected(interfaces.error());
  return MacAddrsOf(*interfaces);
}

}  // namespace quorvel::common
