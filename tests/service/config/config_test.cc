/*
 * Reads and writes single keys through the configuration table and then looks at the database rows
 * behind them. A first read stores the default it was given, and later reads return that stored
 * value whatever default they pass. The tests call GetConfig and SetConfig of the fixture and use
 * Rows to see that a key has one row, also when several threads read it first at the same moment.
 */
#include "service/config/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "service/config/config_fixture.h"
#include "service/config/keys.h"
#include "util/common/rand_string.h"

namespace quorvel::config {
namespace {

using testing::ConfigStoreTest;

// The expected texts are written out beside the constants, so that a changed key or default fails
// here. A renamed key would no longer find the rows that existing databases hold.
struct KeyDefault {
  std::string_view spelled;        // the key as the table stores it
  std::string_view key;
  std::string_view default_value;  // what the service reads the key with
  std::string_view stored;         // what the first read must store
};

class FirstReadTest : public ConfigStoreTest, public ::testing::WithParamInterface<KeyDefault> {};

TEST_P(FirstReadTest, StoresTheDefaultOnceAndReturnsTheStoredValueAfter) {
  const std::string key(GetParam().key);
  ASSERT_EQ(key, GetParam().spelled);
  EXPECT_EQ(GetConfig(key, GetParam().default_value), GetParam().stored);
  // A different default makes the source of the value visible: it would come back if the read did
  // not use the row.
  EXPECT_EQ(GetConfig(key, "another default"), GetParam().stored);
  auto rows = Rows(key);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ConfigValue, GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FirstReadTest,
    ::testing::Values(KeyDefault{"FeishuInfo", kFeishuInfo, kFeishuInfoDefault, ""},
                      KeyDefault{"RemoteAccessSetting", kRemoteAccessSetting, kRemoteAccessSettingDefault, "null"},
                      KeyDefault{"RemoteAccessPermitSetting", kRemoteAccessPermitSetting, kRemoteAccessPermitSettingDefault, "null"},
                      KeyDefault{"RemoteAccessPermitIP", kRemoteAccessPermitIP, kRemoteAccessPermitIPDefault, "null"},
                      KeyDefault{"RemoteAccessPermitIpLimit", kRemoteAccessPermitIpLimit, kRemoteAccessPermitIpLimitDefault, "-1"},
                      KeyDefault{"RemoteServerStatus", kRemoteServerStatus, kRemoteServerStatusDefault, "-1"},
                      KeyDefault{"AlreadyFullRun", kAlreadyFullRun, kAlreadyFullRunDefault, "0"},
                      KeyDefault{"ConfigSync", kConfigSync, kConfigSyncDefault, "0"},
                      KeyDefault{"LastFinishTime", kLastFinishTime, kLastFinishTimeDefault, "1"}),
    [](const ::testing::TestParamInfo<KeyDefault>& info) { return std::string(info.param.spelled); });

TEST_F(ConfigStoreTest, FirstReadOfTheVerifyCodeStoresSixRandomCharacters) {
  const std::string code = GetConfig(kP2pVerifyCode, NewP2pVerifyCode());
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(code.find_first_not_of(common::kRandAlphabet), std::string::npos) << code;
  // The argument is a freshly made code on each call, but the stored one wins and the new one is
  // discarded.
  EXPECT_EQ(GetConfig(kP2pVerifyCode, NewP2pVerifyCode()), code);
  ASSERT_EQ(Rows("P2pVerifyCode").size(), 1u);

  // Random codes may repeat, so the test asks only that 20 of them are not all the same.
  std::set<std::string> codes;
  for (int i = 0; i < 20; ++i) codes.insert(NewP2pVerifyCode());
  EXPECT_GT(codes.size(), 1u);
}

TEST_F(ConfigStoreTest, SetConfigOfAMissingKeyLeavesOneRowWithTheValue) {
  SetConfig(kDefaultSearchFolder, "/home/u/a\n/home/u/b");
  auto rows = Rows("DefaultSearchFolder");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ConfigValue, "/home/u/a\n/home/u/b");

  SetConfig(kDefaultSearchFolder, "");
  rows = Rows("DefaultSearchFolder");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ConfigValue, "");
  // An empty stored value counts as present, so the default "x" is not used.
  EXPECT_EQ(GetConfig(kDefaultSearchFolder, "x"), "");
}

TEST_F(ConfigStoreTest, KeysAreBoundNotSpliced) {
  // Spliced into a statement, this key would turn the condition into one that is true for each
  // row, and the value of "other" would be read or overwritten.
  const std::string key = "k' or '1'='1";
  SetConfig("other", "kept");
  SetConfig(key, "v");
  EXPECT_EQ(GetConfig(key, "d"), "v");
  EXPECT_EQ(GetConfig("other", "d"), "kept");
}

TEST_F(ConfigStoreTest, ConcurrentFirstReadsOfOneKeyAgreeOnTheStoredValue) {
  constexpr int kReaders = 8;
  for (int round = 0; round < 20; ++round) {
    const std::string key = "Racy" + std::to_string(round);
    // Sized before the threads start, so each reader writes its own element and no lock is needed.
    std::vector<std::string> seen(kReaders);
    {
      // The inner block joins the readers before seen and the rows are compared.
      std::vector<std::jthread> readers;
      for (int i = 0; i < kReaders; ++i)
        readers.emplace_back([this, &seen, &key, i] {
          try {
            // Each reader brings its own default, so the one that loses the race must return the
            // winner's text.
            seen[i] = GetConfig(key, "default-" + std::to_string(i));
          } catch (const StoreError& e) {
            // An exception that left the thread function would end the process. As text it fails
            // the comparison below instead.
            seen[i] = std::string("failed: ") + e.what();
          }
        });
    }
    auto rows = Rows(key);
    ASSERT_EQ(rows.size(), 1u);
    for (const auto& s : seen) ASSERT_EQ(s, rows[0].ConfigValue) << key;
  }
}

}  // namespace
}  // namespace quorvel::config
