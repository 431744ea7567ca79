#pragma once
// Real category databases made the way mkstores makes them, opened as the service opens them,
// with a configuration table and a setup of the test's own, as at start.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datastore/store_fixture.h"
#include "datastore/stores.h"
#include "service/config/config.h"
#include "service/config/config_record.h"
#include "service/config/setup.h"
#include "service/config/setup_load.h"

namespace quorvel::config::testing {

class ConfigStoreTest : public datastore::testing::OpenStoresTest {
 protected:
  void SetUp() override {
    OpenStoresTest::SetUp();
    if (HasFatalFailure()) return;
    Restart();
  }
  void TearDown() override {
    setup_.reset();
    table_.reset();
    OpenStoresTest::TearDown();
  }

  // A new start of the service: the files opened again, the setup not loaded yet.
  void Restart() {
    setup_.reset();
    table_.reset();
    stores_.reset();
    auto opened = datastore::InitDs(data_ + "/files.sqlite", datastore::testing::kDistBin);
    ASSERT_TRUE(opened) << opened.error().text;
    stores_ = std::move(*opened);
    table_ = std::make_unique<ConfigTable>(stores_->ConfigStore());
    setup_ = std::make_unique<config::Setup>(*table_);
  }

  // The calls under test, on this start's table and setup.
  std::string GetConfig(std::string_view key, std::string_view default_value) {
    return table_->GetConfig(key, default_value);
  }
  void SetConfig(std::string_view key, std::string_view value) { table_->SetConfig(key, value); }
  SetupConfig GetSetup() { return setup_->GetSetup(); }
  void SetSetup(SetupConfig s) { setup_->SetSetup(std::move(s)); }
  SetupConfig LoadSetup() { return config::LoadSetup(*table_); }
  datastore::SqliteStore& ConfigStore() { return stores_->ConfigStore(); }

  // Every t_config row of key, in row order.
  std::vector<Config> Rows(const std::string& key) {
    std::vector<Config> rows;
    ConfigStore().CommonSelect("select config_name, config_value from t_config where config_name = ?", {key},
                               rows);
    return rows;
  }

  std::unique_ptr<ConfigTable> table_;
  std::unique_ptr<config::Setup> setup_;
};

}  // namespace quorvel::config::testing
