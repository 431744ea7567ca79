/*
 * Builds the interface list from getifaddrs, which returns one item per address, not per
 * interface. Entry finds or creates the record for an item's name, and AddAddress adds what the
 * item carries to it.
 */
#include "platform/network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace quorvel::platform {
namespace {

// The reference points into list and is valid only until the next interface is appended; the
// caller uses it within one loop pass. The flags are taken from the first item with the name.
NetInterface& Entry(std::vector<NetInterface>& list, const ifaddrs& ifa) {
  auto it = std::find_if(list.begin(), list.end(), [&](const NetInterface& n) { return n.name == ifa.ifa_name; });
  if (it != list.end()) return *it;
  NetInterface& n = list.emplace_back();
  n.name = ifa.ifa_name;
  n.up = (ifa.ifa_flags & IFF_UP) != 0;
  n.loopback = (ifa.ifa_flags & IFF_LOOPBACK) != 0;
  return n;
}

// Address families other than IPv4 and AF_PACKET are ignored.
void AddAddress(NetInterface& n, const sockaddr& addr) {
  if (addr.sa_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text) != nullptr) n.ipv4.emplace_back(text);
  } else if (addr.sa_family == AF_PACKET) {
    const auto& ll = reinterpret_cast<const sockaddr_ll&>(addr);
    // The stated length is capped at the size of the sll_addr array, so the copy stays inside it.
    size_t len = std::min<size_t>(ll.sll_halen, sizeof ll.sll_addr);
    // An all-zero address (the loopback's) is no hardware address.
    if (std::any_of(ll.sll_addr, ll.sll_addr + len, [](unsigned char b) { return b != 0; })) {
      n.hw_addr.assign(ll.sll_addr, ll.sll_addr + len);
    }
  }
}

}  // namespace

Expected<std::vector<NetInterface>> ListInterfaces() {
  ifaddrs* head = nullptr;
  if (::getifaddrs(&head) != 0) return Fail(std::string("getifaddrs: ") + std::strerror(errno));
  // Frees the system's list on return; names and addresses have been copied by then.
  std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(head, ::freeifaddrs);

  // The link entries (AF_PACKET) come first, in interface index order; addresses follow.
  std::vector<NetInterface> list;
  for (const ifaddrs* ifa = head; ifa != nullptr; ifa = ifa->ifa_next) {
    if (ifa->ifa_name == nullptr) continue;
    NetInterface& n = Entry(list, *ifa);
    // An item without an address still gets its interface listed.
    if (ifa->ifa_addr != nullptr) AddAddress(n, *ifa->ifa_addr);
  }
  return list;
}

}  // namespace quorvel::platform
