#pragma once
// Real category databases in a fresh temporary folder, made the way mkstores makes them, with
// the installed tokenizer extension; optionally opened as the service opens them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "datastore/count_row.h"
#include "datastore/create_stores.h"
#include "datastore/sqlite_store.h"
#include "datastore/stores.h"
#include "util/fields/field.h"
#include "support/installed.h"
#include "support/scratch_dir.h"
#include "util/log/log.h"

namespace quorvel::datastore::testing {

using quorvel::testing::kDistBin;

// A copy of the installed simple.so and dict/ that a test may damage.
inline std::string CopyBinFolder(const std::string& into) {
  namespace fs = std::filesystem;
  fs::path bin = fs::path(into) / "bin";
  fs::create_directories(bin);
  fs::copy_file(kDistBin + "/simple.so", bin / "simple.so");
  fs::copy(kDistBin + "/dict", bin / "dict", fs::copy_options::recursive);
  return bin.string();
}

// One-column rows for queries that select "id".
struct IdOnly {
  std::string Id;
  static constexpr auto Fields() { return std::tuple{fields::Make("Id", "id", &IdOnly::Id)}; }
};

// The "total" of the query's first row, -1 when it gives none.
inline std::int64_t CountOf(SqliteStore& store, const std::string& sql, const std::vector<Param>& params = {}) {
  std::vector<CountRow> rows;
  store.CommonSelect(sql, params, rows);
  return rows.empty() ? -1 : rows[0].Total;
}

// The "id" of every row the query gives, in its order.
inline std::vector<std::string> Ids(SqliteStore& store, const std::string& sql, const std::vector<Param>& params = {}) {
  std::vector<IdOnly> rows;
  store.CommonSelect(sql, params, rows);
  std::vector<std::string> ids;
  for (auto& r : rows) ids.push_back(r.Id);
  return ids;
}

// Holds a store's armed write batch open just before its COMMIT: give Options() to the store,
// Arm() before the batch, WaitUntilHeld() for its statements to have run, Release() to commit.
class CommitGate {
 public:
  SqliteStore::Options Options() {
    SqliteStore::Options options;
    options.before_commit = [this] {
      if (!armed_.exchange(false)) return;
      held_.set_value();
      open_.wait();
    };
    return options;
  }
  void Arm() { armed_ = true; }
  void WaitUntilHeld() { held_.get_future().wait(); }
  void Release() { release_.set_value(); }

 private:
  std::atomic<bool> armed_{false};
  std::promise<void> held_;
  std::promise<void> release_;
  std::shared_future<void> open_ = release_.get_future().share();
};

class TempStoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    data_ = dir_ + "/data";
    auto made = CreateStores(data_, kDistBin);
    ASSERT_TRUE(made) << made.error().text;
    log_prefix_ = dir_ + "/log/test";
    log::InitLog(log_prefix_, true, false);
  }
  void TearDown() override {
    log::InitLog(dir_ + "/log/after", true, false);  // let go of the files before the folder goes
  }

  // Every line of the error log files written so far.
  std::vector<std::string> ErrorLogLines() const {
    std::vector<std::string> lines;
    if (!std::filesystem::exists(dir_ + "/log")) return lines;  // files appear with their first entry
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/log")) {
      if (e.path().filename().string().rfind("test_error.", 0) != 0) continue;
      std::istringstream in(quorvel::testing::ReadText(e.path()));
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    return lines;
  }

  // The error log lines that contain text.
  std::vector<std::string> ErrorLinesWith(const std::string& text) const {
    std::vector<std::string> out;
    for (auto& line : ErrorLogLines())
      if (line.find(text) != std::string::npos) out.push_back(line);
    return out;
  }

  std::string StorePath(const std::string& file) const { return data_ + "/" + file; }

  // others.sqlite opened on its own, with its in-memory lists read; null (and a failure) when
  // it cannot be opened.
  std::unique_ptr<SqliteStore> OpenListedStore(SqliteStore::Options options = {}) {
    auto store = SqliteStore::Open(StorePath("others.sqlite"), SetupForProgramFolder(kDistBin), options);
    EXPECT_TRUE(store) << store.error().text;
    if (!store) return nullptr;
    (*store)->WaitNameListRead();
    return std::move(*store);
  }

  quorvel::testing::ScratchDir scratch_;
  std::string dir_;
  std::string data_;
  std::string log_prefix_;
};

// The stores of TempStoresTest, opened as the service opens them (InitDs); the test owns them.
class OpenStoresTest : public TempStoresTest {
 protected:
  void SetUp() override {
    TempStoresTest::SetUp();
    if (HasFatalFailure()) return;
    auto opened = InitDs(data_ + "/files.sqlite", kDistBin);
    ASSERT_TRUE(opened) << opened.error().text;
    stores_ = std::move(*opened);
  }
  void TearDown() override {
    stores_.reset();
    TempStoresTest::TearDown();
  }

  SqliteStore& Store(std::string_view cati) const { return stores_->StoreOf(cati); }

  std::unique_ptr<Stores> stores_;
};

}  // namespace quorvel::datastore::testing
