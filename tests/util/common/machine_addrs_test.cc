/*
 * Checks how lists of IP and MAC addresses are drawn from network interfaces, first on a made-up
 * set with known results, then on the real machine, where only general properties can be tested.
 */
#include "util/common/machine_addrs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvel::common {
namespace {

using platform::NetInterface;

std::vector<NetInterface> SampleInterfaces() {
  NetInterface lo{"lo", true, true, {"127.0.0.1"}, {}};
  NetInterface eth{"eth0", true, false, {"192.0.2.10", "127.1.2.3", "192.0.2.11"}, {0x52, 0x54, 0x00, 0xAB, 0x0c, 0x01}};
  NetInterface down{"eth1", false, false, {"198.51.100.7"}, {0x02, 0x00, 0x00, 0x00, 0x00, 0x01}};
  NetInterface wifi{"wlan0", true, false, {"203.0.113.5"}, {0x00, 0x1f, 0xff, 0x00, 0x00, 0x10}};
  NetInterface tun{"tun0", true, false, {"10.8.0.2"}, {}};  // a point-to-point link has no address
  return {lo, eth, down, wifi, tun};
}

TEST(LocalIPsOf, UpInterfacesInOrderWithoutLoopbackAddresses) {
  EXPECT_EQ(LocalIPsOf(SampleInterfaces()),
            (std::vector<std::string>{"192.0.2.10", "192.0.2.11", "203.0.113.5", "10.8.0.2"}));
  EXPECT_TRUE(LocalIPsOf({}).empty());
}

// eth1 is down and still listed, unlike in LocalIPsOf; lo and tun0 have no bytes and are left out.
TEST(MacAddrsOf, LowerCaseHexSortedByBytes) {
  EXPECT_EQ(MacAddrsOf(SampleInterfaces()),
            (std::vector<std::string>{"00:1f:ff:00:00:10", "02:00:00:00:00:01", "52:54:00:ab:0c:01"}));
}

TEST(MachineAddrs, ThisMachine) {
  // Passes without a check when the machine has no address.
  for (const auto& ip : GetLocalIP()) EXPECT_NE(ip.rfind("127.", 0), 0u) << ip;
  auto macs = GetMacAddr();
  ASSERT_TRUE(macs) << macs.error().text;
  EXPECT_TRUE(std::is_sorted(macs->begin(), macs->end()));
}

}  // namespace
}  // namespace quorvel::common
