#include "util/common/spawn.h"

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util/common/error.h"
#include "util/common/run_child.h"
#include "util/log/log.h"

namespace {

using ::testing::HasSubstr;

class SpawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir_template[] = "/tmp/quorvel-spawn-XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    quorvel::log::InitLog(dir_ + "/app", true, false);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string ErrorLog() const {
    std::string text;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      if (e.path().filename().native().rfind("app_error.", 0) == 0) text += quorvel::testing::ReadWholeFile(e.path());
    }
    return text;
  }
  std::string dir_;
};

TEST_F(SpawnTest, LogsAnEscapingExceptionAndKeepsTheProcessRunning) {
  quorvel::Spawn("indexer", [](std::stop_token) { throw quorvel::StoreError("database is locked"); }).join();
  quorvel::Spawn("poller", [](std::stop_token) { throw 42; }).join();
  std::atomic<bool> ran{false};
  quorvel::Spawn("after", [&](std::stop_token) { ran = true; }).join();

  EXPECT_TRUE(ran);
  EXPECT_THAT(ErrorLog(), HasSubstr("task indexer failed: database is locked\n"));
  EXPECT_THAT(ErrorLog(), HasSubstr("task poller failed: unknown exception\n"));
}

TEST_F(SpawnTest, DestroyingTheThreadAsksTheTaskToStop) {
  std::atomic<bool> saw_stop{false};
  {
    auto task = quorvel::Spawn("waiter", [&](std::stop_token stop) {
      while (!stop.stop_requested()) std::this_thread::yield();
      saw_stop = true;
    });
  }
  EXPECT_TRUE(saw_stop);
}

}  // namespace
