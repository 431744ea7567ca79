#pragma once
// Real category databases in a fresh temporary folder, made the way mkstores makes them, with
// the installed tokenizer extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datastore/create_stores.h"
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

  std::string StorePath(const std::string& file) const { return data_ + "/" + file; }

  std::string dir_;
  std::string data_;
  std::string log_prefix_;
};

}  // namespace quorvel::datastore::testing
