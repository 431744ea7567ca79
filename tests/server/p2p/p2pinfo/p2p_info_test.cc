/*
 * Checks who P2pInfo admits: the caller's token must equal the stored code, and the permit list
 * then decides the folders and the download right. Both are set on the object first, and
 * GetPermitInfo reads them at each call.
 */
#include "server/p2p/p2pinfo/p2p_info.h"

#include <gtest/gtest.h>

namespace quorvel::p2p::p2pinfo {
namespace {

TEST(P2pInfoTest, AdmissionByCodeAndPermit) {
  // The list order matters: "m1" appears twice and the first entry must win, so "/never" must not
  // be returned.
  const std::vector<bean::P2PAccessPermit> permits = {
      {"m1", "one", {"/docs/m1"}, false},
      {"all", "everyone", {"/docs/all"}, true},
      {"m1", "later duplicate", {"/never"}, true},
  };
  struct Case {
    std::string code, machine, token;
    std::vector<bean::P2PAccessPermit> permits;
    PermitInfo want;
  };
  // A default PermitInfo, written {}, is the expected refusal: not admitted, no folders, no
  // download.
  const Case cases[] = {
      {"abc123", "m1", "abc123", permits, {true, {"/docs/m1"}, false}},  // own entry beats "all"
      {"abc123", "m2", "abc123", permits, {true, {"/docs/all"}, true}},
      {"abc123", "m2", "abc123", {permits[0]}, {}},                       // no entry, no "all"
      {"abc123", "m1", "ABC123", permits, {}},                            // case-sensitive
      {"abc123", "m1", "abc12", permits, {}},
      {"abc123", "m1", "", permits, {}},
      {"", "m1", "", permits, {}},  // an empty stored code admits nobody
  };
  for (const auto& c : cases) {
    P2pInfo info;
    info.SetP2PVerifyCode(c.code);
    info.SetAccessPermitList(c.permits);
    auto got = info.GetPermitInfo(c.machine, c.token);
    EXPECT_EQ(got.admitted, c.want.admitted) << c.machine << " " << c.token;
    EXPECT_EQ(got.folders, c.want.folders) << c.machine;
    EXPECT_EQ(got.download, c.want.download) << c.machine;
  }
}

TEST(P2pInfoTest, ANewCodeReplacesTheOldAtOnce) {
  P2pInfo info;
  info.SetAccessPermitList({{"all", "", {"/d"}, true}});
  info.SetP2PVerifyCode("old111");
  EXPECT_TRUE(info.GetPermitInfo("m", "old111").admitted);
  info.SetP2PVerifyCode("new222");
  // The permit list is unchanged and would admit any machine through "all", so the refusal comes
  // from the replaced code alone.
  EXPECT_FALSE(info.GetPermitInfo("m", "old111").admitted);
  EXPECT_TRUE(info.GetPermitInfo("m", "new222").admitted);
}

}  // namespace
}  // namespace quorvel::p2p::p2pinfo
