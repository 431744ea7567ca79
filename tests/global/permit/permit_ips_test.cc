// Approved addresses: trimmed when stored and when checked, and a refused address listed once.
#include <gtest/gtest.h>

#include "global/permit/messages.h"
#include "global/permit/permit_ips.h"

namespace quorvel::permit {
namespace {

// Each step uses the address with different blanks around it, so add, edit and delete must all
// reach the same single entry.
TEST(PermitIpListTest, AddTrimsAndRefusesRepeatsAndBadAddresses) {
  PermitIpList ips;
  ASSERT_TRUE(ips.AddRemotePermitIp(" 10.0.0.5 ", "desk", true));
  EXPECT_EQ(ips.GetCurrentPermitIp()[0].Ip, "10.0.0.5");
  auto again = ips.AddRemotePermitIp("10.0.0.5", "", false);
  // Stops the test on an unexpected success, since error() may be read only when there is no
  // value.
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text, msg::kIpExists);
  // The leading zero makes the address invalid; it is not taken as another spelling of 10.0.0.5.
  auto bad = ips.AddRemotePermitIp("10.0.0.05", "", false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, msg::kIpInvalid);
  ips.EditRemotePermitIp(" 10.0.0.5", "laptop", false);
  EXPECT_EQ(ips.GetCurrentPermitIp()[0].Description, "laptop");
  EXPECT_FALSE(ips.GetCurrentPermitIp()[0].Approved);
  ips.DelRemotePermitIp("10.0.0.5 ");
  EXPECT_TRUE(ips.GetCurrentPermitIp().empty());
}

TEST(PermitIpListTest, SwitchLimitsToApprovedAddresses) {
  PermitIpList ips;
  ips.Load({{" 10.0.0.5", "stored with a blank", true}, {"10.0.0.6", "", false}}, false);
  EXPECT_TRUE(ips.AdmitAddress("10.0.0.9"));  // switch off: everybody
  // Still the two loaded entries: with the switch off, an unknown address is admitted without
  // being listed.
  EXPECT_EQ(ips.GetCurrentPermitIp().size(), 2u);

  ips.SetIpLimitOn(true);
  EXPECT_TRUE(ips.AdmitAddress("10.0.0.5"));
  // The IPv6-mapped form has to match the plain IPv4 entry.
  EXPECT_TRUE(ips.AdmitAddress("::ffff:10.0.0.5"));
  EXPECT_FALSE(ips.AdmitAddress("10.0.0.6"));  // listed, not approved: stays as it is
  EXPECT_FALSE(ips.AdmitAddress("10.0.0.9"));
  // Asked twice on purpose: two loaded entries plus one refused address make 3, not 4.
  EXPECT_FALSE(ips.AdmitAddress("10.0.0.9"));
  const auto listed = ips.GetCurrentPermitIp();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].Description, "");
  EXPECT_FALSE(listed[1].Approved);
  EXPECT_EQ(listed[2].Ip, "10.0.0.9");
  EXPECT_FALSE(listed[2].Approved);
}

}  // namespace
}  // namespace quorvel::permit
