#pragma once
// Real category stores made by CreateStores, a generated folder tree beside them, a setup that
// indexes it, and a clock that the test moves.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bean/file_info.h"
#include "datastore/file_cati.h"
#include "datastore/store_fixture.h"
#include "datastore/stores.h"
#include "global/in_flight.h"
#include "global/start_signal.h"
#include "search/fileindex/common_index.h"
#include "search/fileindex/index_file_name.h"
#include "search/fileindex/index_queues.h"
#include "search/fileindex/indexer_deps.h"
#include "search/fileindex/walk_settings.h"
#include "service/config/config.h"
#include "service/config/setup.h"

namespace quorvel::fileindex::testing {

// Starts at a fixed time; sleeping moves it on at once.
class TestClock final : public Clock {
 public:
  static constexpr std::int64_t kStart = 1700000000;
  std::chrono::system_clock::time_point Now() const override {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds_.load()));
  }
  void SleepFor(std::chrono::milliseconds d) override {
    seconds_ += std::chrono::duration_cast<std::chrono::seconds>(d).count();
  }
  void Advance(std::int64_t s) { seconds_ += s; }
  std::int64_t Seconds() const { return seconds_.load(); }

 private:
  std::atomic<std::int64_t> seconds_{kStart};
};

class IndexTest : public datastore::testing::OpenStoresTest {
 protected:
  void SetUp() override {
    OpenStoresTest::SetUp();
    if (HasFatalFailure()) return;
    config_ = std::make_unique<config::ConfigTable>(stores_->ConfigStore());
    setup_ = std::make_unique<config::Setup>(*config_);
    tree_ = dir_ + "/tree";
    std::filesystem::create_directories(tree_);
  }
  void TearDown() override {
    setup_.reset();
    config_.reset();
    OpenStoresTest::TearDown();
  }

  IndexerDeps Indexer() { return IndexerDeps{*stores_, in_flight_, clock_}; }

  // The coordinator's deps over this test's parts.
  CommonIndex::Deps CoordinatorDeps(std::size_t walk_threads = 4) {
    return CommonIndex::Deps{Indexer(), *config_, *setup_, queues_, start_, walk_threads};
  }

  // Walks the setup's folders, or the custom ones, as a run's walk does.
  void Walk(std::vector<std::string> custom_folders = {}) {
    IndexFileName indexer(IndexFileName::Deps{Indexer(), *config_, 4});
    indexer.CheckFileName(WalkSettings::From(setup_->GetSetup(), custom_folders, {}));
  }

  // A file under the tree with this content and modification time (Unix seconds).
  std::string Write(const std::string& rel, const std::string& content, std::int64_t mtime = 1600000000) {
    std::filesystem::path p = tree_ + "/" + rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    SetMtime(p.string(), mtime);
    return p.string();
  }

  std::string Folder(const std::string& rel) {
    std::string p = tree_ + "/" + rel;
    std::filesystem::create_directories(p);
    return p;
  }

  static void SetMtime(const std::string& path, std::int64_t mtime) {
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }

  // Saves a setup that indexes the tree with these name and content types.
  void SaveSetup(std::vector<std::string> name_types, std::vector<std::string> content_types,
                 bool include_folder = true, std::vector<std::string> exclude = {}) {
    config::SetupConfig setup = setup_->GetSetup();
    setup.IncludeFolders = {tree_};
    setup.DefaultFolders.clear();
    setup.ExcludeFolders = std::move(exclude);
    setup.IncludeNameTypes = std::move(name_types);
    setup.IncludeContentTypes = std::move(content_types);
    setup.IncludeFolder = include_folder;
    setup_->SetSetup(setup);
  }

  // Every t_file row of a category, by id.
  std::vector<bean::FileInfo> Rows(std::string_view cati) const {
    std::vector<bean::FileInfo> rows;
    Store(cati).CommonSelect(
        "select id, internal_id, file_name, modify_time, size, ext, md5, content_status, duplicate, tags "
        "from t_file order by id",
        {}, rows);
    return rows;
  }

  std::vector<std::vector<bean::FileInfo>> AllRows() const {
    std::vector<std::vector<bean::FileInfo>> all;
    for (std::string_view cati : datastore::kAllFileCatis) all.push_back(Rows(cati));
    return all;
  }

  // Ids of a category's rows relative to the tree ("" for rows outside it).
  std::vector<std::string> RelIds(std::string_view cati) const {
    std::vector<std::string> ids;
    for (const auto& r : Rows(cati)) ids.push_back(r.Id.rfind(tree_ + "/", 0) == 0 ? r.Id.substr(tree_.size() + 1) : "");
    return ids;
  }

  void Exec(std::string_view cati, const std::string& sql, const std::vector<datastore::Param>& params = {}) const {
    Store(cati).CommonRun(sql, params);
  }

  TestClock clock_;
  std::unique_ptr<config::ConfigTable> config_;
  std::unique_ptr<config::Setup> setup_;
  global::InFlightRequests in_flight_;
  global::StartSignal start_;
  IndexQueues queues_;
  std::string tree_;
};

}  // namespace quorvel::fileindex::testing
