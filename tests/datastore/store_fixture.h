#pragma once
// Real category databases in a fresh temporary folder, made the way mkstores makes them, with
// the installed tokenizer extension; optionally opened as the service opens them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "datastore/create_stores.h"
#include "datastore/sqlite_store.h"
#include "datastore/stores.h"
#include "util/fields/field.h"
#include "util/log/log.h"

namespace quorvel::datastore::testing {

inline const std::string kDistBin = QUORVEL_DIST "/bin";

inline std::string MakeTempDir() {
  std::string pattern = "/tmp/quorvel-datastore-XXXXXX";
  char* made = ::mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  return pattern;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A copy of the installed simple.so and dict/ that a test may damage.
inline std::string CopyBinFolder(const std::string& into) {
  namespace fs = std::filesystem;
  fs::path bin = fs::path(into) / "bin";
  fs::create_directories(bin);
  fs::copy_file(kDistBin + "/simple.so", bin / "simple.so");
  fs::copy(kDistBin + "/dict", bin / "dict", fs::copy_options::recursive);
  return bin.string();
}

// One-column rows for queries that select "total" or "id".
struct Count {
  std::int64_t Total = 0;
  static constexpr auto Fields() { return std::tuple{fields::Make("Total", "total", &Count::Total)}; }
};

struct IdOnly {
  std::string Id;
  static constexpr auto Fields() { return std::tuple{fields::Make("Id", "id", &IdOnly::Id)}; }
};

// The "total" of the query's first row, -1 when it gives none.
inline std::int64_t CountOf(SqliteStore& store, const std::string& sql, const std::vector<Param>& params = {}) {
  std::vector<Count> rows;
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

class TempStoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    data_ = dir_ + "/data";
    auto made = CreateStores(data_, kDistBin);
    ASSERT_TRUE(made) << made.error().text;
    log_prefix_ = dir_ + "/log/test";
    log::InitLog(log_prefix_, true, false);
  }
  void TearDown() override {
    log::InitLog(dir_ + "/log/after", true, false);  // let go of the files before removing them
    std::filesystem::remove_all(dir_);
  }

  // Every line of the error log files written so far.
  std::vector<std::string> ErrorLogLines() const {
    std::vector<std::string> lines;
    if (!std::filesystem::exists(dir_ + "/log")) return lines;  // files appear with their first entry
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/log")) {
      if (e.path().filename().string().rfind("test_error.", 0) != 0) continue;
      std::istringstream in(ReadFile(e.path()));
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

  std::string dir_;
  std::string data_;
  std::string log_prefix_;
};

// The stores of TempStoresTest, also opened as the process-wide category stores (InitDs).
class OpenStoresTest : public TempStoresTest {
 protected:
  void SetUp() override {
    TempStoresTest::SetUp();
    if (HasFatalFailure()) return;
    auto opened = InitDs(data_ + "/files.sqlite", kDistBin);
    ASSERT_TRUE(opened) << opened.error().text;
  }
};

}  // namespace quorvel::datastore::testing
