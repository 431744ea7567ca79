#pragma once
// Real category databases made the way mkstores makes them, opened as the service opens them,
// with the setup state as at start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datastore/store_fixture.h"
#include "datastore/stores.h"
#include "service/config/config.h"
#include "service/config/config_record.h"
#include "service/config/setup.h"

namespace quorvel::config::testing {

class ConfigStoreTest : public datastore::testing::TempStoresTest {
 protected:
  void SetUp() override {
    TempStoresTest::SetUp();
    OpenStores();
    ResetSetupState();
  }
  void TearDown() override {
    ResetSetupState();
    TempStoresTest::TearDown();
  }

  // Opens the files again, as a new start of the service does.
  void OpenStores() {
    auto opened = datastore::InitDs(data_ + "/files.sqlite", datastore::testing::kDistBin);
    ASSERT_TRUE(opened) << opened.error().text;
  }

  // Every t_config row of key, in row order.
  std::vector<Config> Rows(const std::string& key) {
    std::vector<Config> rows;
    ConfigStore().CommonSelect("select config_name, config_value from t_config where config_name = ?", {key},
                               rows);
    return rows;
  }
};

}  // namespace quorvel::config::testing
