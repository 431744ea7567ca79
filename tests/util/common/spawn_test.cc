/*
 * Runs tasks on real threads through Spawn and checks that an exception leaving a task ends in the
 * error log, and that destroying the returned thread asks the task to stop. The tests join before
 * they read, so the task has finished by then.
 */
#include "util/common/spawn.h"

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/scratch_dir.h"
#include "util/base/error.h"
#include "util/log/log.h"

namespace {

using ::testing::HasSubstr;

class SpawnTest : public ::testing::Test {
 protected:
  void SetUp() override { quorvel::log::InitLog(dir_ / "app", true, false); }
  std::string ErrorLog() const {
    std::string text;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      // rfind from position 0 is a starts-with test; the rest of the name may vary.
      if (e.path().filename().native().rfind("app_error.", 0) == 0) text += quorvel::testing::ReadText(e.path());
    }
    return text;
  }
  quorvel::testing::ScratchDir dir_;
};

TEST_F(SpawnTest, LogsAnEscapingExceptionAndKeepsTheProcessRunning) {
  quorvel::Spawn("indexer", [](std::stop_token) { throw quorvel::StoreError("database is locked"); }).join();
  // An int has no what(), hence the fixed text.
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
    // Without a stop request at the block's end this loop would spin forever.
    auto task = quorvel::Spawn("waiter", [&](std::stop_token stop) {
      while (!stop.stop_requested()) std::this_thread::yield();
      saw_stop = true;
    });
  }
  EXPECT_TRUE(saw_stop);
}

}  // namespace
