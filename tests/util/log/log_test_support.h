#pragma once
// Shared pieces of the logger tests: a clock the test sets, a scratch working folder, local times.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"
#include "util/base/clock.h"

namespace quorvel::logtest {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::chrono::system_clock::time_point t) : now_(t) {}
  std::chrono::system_clock::time_point Now() const override { return now_.load(); }
  void SleepFor(std::chrono::milliseconds d) override { now_ = now_.load() + d; }
  void Set(std::chrono::system_clock::time_point t) { now_ = t; }

 private:
  std::atomic<std::chrono::system_clock::time_point> now_;
};

// The instant of a local date and time.
inline std::chrono::system_clock::time_point LocalTime(int y, int mon, int d, int h, int min, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mon - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = min;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Runs each test inside a scratch folder that is also the working folder.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    std::filesystem::current_path(old_cwd_);  // before the scratch folder goes
  }

  std::string Read(const std::string& name) const { return testing::ReadText(scratch_ / name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(scratch_ / name); }

  testing::ScratchDir scratch_;
  const std::string dir_ = scratch_.path();
  std::filesystem::path old_cwd_;
  mode_t old_umask_ = 0;
};

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));  // an unterminated tail
  return lines;
}

}  // namespace quorvel::logtest
