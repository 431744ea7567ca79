// The permits, addresses and switch as stored in the configuration table, and the setup's check
// of the shared folders.
#include <gtest/gtest.h>

#include "datastore/store_fixture.h"
#include "global/permit/stored.h"
#include "service/config/config.h"
#include "service/config/keys.h"

namespace quorvel::permit {
namespace {

class PermitStoredTest : public datastore::testing::OpenStoresTest {};

// Each list is saved from one object and loaded into a fresh one, so what is found afterwards can
// only have come through the table.
TEST_F(PermitStoredTest, ListsAndSwitchRoundTrip) {
  config::ConfigTable table(stores_->ConfigStore());
  PermitList permits;
  InitRemoteAccessPermit(permits, table);
  EXPECT_TRUE(permits.GetCurrentPermits().empty());
  // Loading from a table without the setting leaves "null" stored there, and the "x" passed here
  // does not come back.
  EXPECT_EQ(table.GetConfig(config::kRemoteAccessPermitSetting, "x"), "null");

  ASSERT_TRUE(permits.AddPermit({"Ann", "ann", "pw", "/a", true, false, true, false}));
  SetRemoteAccessPermitConfig(table, permits.GetCurrentPermits());
  // The whole text is compared, so a renamed or reordered key fails here even if saving and
  // loading still agree with each other.
  EXPECT_EQ(table.GetConfig(config::kRemoteAccessPermitSetting, ""),
            R"([{"name":"Ann","username":"ann","password":"pw","folder_scope":"/a","search":true,)"
            R"("preview":false,"download":true,"upload":false}])");
  PermitList loaded;
  InitRemoteAccessPermit(loaded, table);
  EXPECT_TRUE(loaded.GetPermitInfo("ann", "pw").first);

  PermitIpList ips;
  InitRemoteAccessIpControl(ips, table);
  // With nothing stored the address limit is off.
  EXPECT_FALSE(ips.IpLimitOn());
  ASSERT_TRUE(ips.AddRemotePermitIp("10.1.1.1", "d", true));
  SetRemoteAccessPermitIP(table, ips.GetCurrentPermitIp());
  SetRemoteAccessPermitIpLimit(ips, table, true);
  EXPECT_EQ(table.GetConfig(config::kRemoteAccessPermitIpLimit, ""), "1");
  PermitIpList again;
  InitRemoteAccessIpControl(again, table);
  EXPECT_TRUE(again.IpLimitOn());
  ASSERT_EQ(again.GetCurrentPermitIp().size(), 1u);
  EXPECT_EQ(again.GetCurrentPermitIp()[0].Ip, "10.1.1.1");

  // The list holds one address at this point. Text that cannot be parsed must empty it, not leave
  // the earlier entry in force.
  table.SetConfig(config::kRemoteAccessPermitIP, "not json");
  InitRemoteAccessIpControl(again, table);
  EXPECT_TRUE(again.GetCurrentPermitIp().empty());
}

}  // namespace
}  // namespace quorvel::permit
