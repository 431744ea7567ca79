// The monitor control with the installed watchd: started for a "customize" setup with the
// arguments of its incremental settings, left running while they stay, started again when they
// change, killed when they are switched off, and reaped when it ends by itself.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/children.h"
#include "search/fileindex/increment/monitor_control.h"
#include "search/fileindex/increment/watchd_args.h"
#include "search/fileindex/index_fixture.h"
#include "service/config/keys.h"
#include "support/eventually.h"
#include "support/installed.h"

namespace quorvel::fileindex::increment {
namespace {

using ::testing::ElementsAre;
using quorvel::testing::Eventually;
using quorvel::testing::ReadText;

// The command line of a running process. The spawning call returns while the child's exec is
// still setting up its argument pages, when the kernel shows an empty command line: wait for it.
std::vector<std::string> CommandLine(int pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
  std::string raw;
  Eventually([&] { return !(raw = ReadText(path)).empty(); });
  std::vector<std::string> args;
  for (std::size_t at = 0; at < raw.size();) {
    const std::size_t end = raw.find('\0', at);
    args.push_back(raw.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

TEST(ProcessPathsTest, EscapesCommasJoinsAndEncodes) {
  EXPECT_EQ(ProcessPaths({"/data/a", "/data/Report, final"}), "L2RhdGEvYSwvZGF0YS9SZXBvcnQlMkMgZmluYWw=");
  EXPECT_EQ(ProcessPaths({}), "");
}

class MonitorTest : public testing::IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    if (HasFatalFailure()) return;
    watchbox_ = dir_ + "/watchbox";
    std::filesystem::create_directories(watchbox_);
    std::filesystem::create_symlink(quorvel::testing::InstalledProgram("watchbox/watchd"), watchbox_ + "/watchd");
    monitor_ = std::make_unique<MonitorControl>(MonitorControl::Deps{*setup_, *config_, watchbox_, clock_});
  }
  void TearDown() override {
    monitor_.reset();
    IndexTest::TearDown();
  }

  void SaveIncremental(const std::string& type, std::int64_t minutes, std::vector<std::string> folders,
                       std::vector<std::string> exts) {
    config::SetupConfig setup = setup_->GetSetup();
    setup.IncludeFolders = {tree_};
    setup.IncludeNameTypes = {"txt", "doc"};
    setup.IndexType = type;
    setup.CustomizeIncrementIndexInterval = minutes;
    setup.CustomizeIncrementIndexFolder = std::move(folders);
    setup.CustomizeIncrementIndexType = std::move(exts);
    setup_->SetSetup(setup);
  }

  std::string watchbox_;
  std::unique_ptr<MonitorControl> monitor_;
};

TEST_F(MonitorTest, FollowsTheIncrementalSettings) {
  SaveIncremental("customize", 10, {}, {});
  monitor_->CheckSetup();
  auto first = monitor_->Child();
  ASSERT_TRUE(first);
  EXPECT_EQ(platform::GetChild("watchd"), first);
  // Empty lists fall back on the included folders and name types; 10 minutes flush every 480 s.
  EXPECT_THAT(CommandLine(first->Pid()),
              ElementsAre(watchbox_ + "/watchd", ProcessPaths({tree_}), "txt,doc", ProcessPaths({watchbox_}), "480",
                          ProcessPaths({watchbox_})));

  // Saved again unchanged, or with the same lists in another order: the same watchd.
  SaveIncremental("customize", 10, {}, {});
  monitor_->CheckSetup();
  EXPECT_EQ(monitor_->Child(), first);

  // New folders: a new watchd, the old one killed and reaped.
  config_->SetConfig(config::kIncrementFlushSeconds, "7");
  SaveIncremental("customize", 1, {tree_ + "/a", tree_ + "/b"}, {"pdf"});
  monitor_->CheckSetup();
  auto second = monitor_->Child();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_FALSE(first->Running());
  EXPECT_THAT(CommandLine(second->Pid()), ElementsAre(watchbox_ + "/watchd", ProcessPaths({tree_ + "/a", tree_ + "/b"}),
                                                      "pdf", ProcessPaths({watchbox_}), "7", ProcessPaths({watchbox_})));
  SaveIncremental("customize", 1, {tree_ + "/b", tree_ + "/a"}, {"pdf"});
  monitor_->CheckSetup();
  EXPECT_EQ(monitor_->Child(), second);

  // Switched off: killed.
  SaveIncremental("auto", 1, {}, {});
  monitor_->CheckSetup();
  EXPECT_FALSE(monitor_->Child());
  EXPECT_FALSE(second->Running());
  EXPECT_FALSE(platform::GetChild("watchd"));

  // An interval of 0 minutes counts as off too; back to a positive one starts a new watchd.
  SaveIncremental("customize", 0, {}, {});
  monitor_->CheckSetup();
  EXPECT_FALSE(monitor_->Child());
  SaveIncremental("customize", 5, {}, {});
  monitor_->CheckSetup();
  ASSERT_TRUE(monitor_->Child());
  EXPECT_THAT(CommandLine(monitor_->Child()->Pid())[4], "7");
}

TEST_F(MonitorTest, AWatchdThatEndsByItselfIsReapedAndNotStartedAgain) {
  SaveIncremental("customize", 10, {}, {});
  monitor_->CheckSetup();
  auto child = monitor_->Child();
  ASSERT_TRUE(child);
  EXPECT_FALSE(monitor_->ReapEnded());
  ASSERT_EQ(::kill(child->Pid(), SIGKILL), 0);
  ASSERT_TRUE(Eventually([&] { return monitor_->ReapEnded(); }));
  EXPECT_FALSE(monitor_->Child());
  EXPECT_FALSE(platform::GetChild("watchd"));
  // The zombie is gone: its id names no process any more.
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(child->Pid())));
  monitor_->CheckSetup();
  EXPECT_FALSE(monitor_->Child());
}

TEST_F(MonitorTest, NothingStartsAfterShutdown) {
  SaveIncremental("customize", 10, {}, {});
  monitor_->Shutdown();
  monitor_->CheckSetup();
  EXPECT_FALSE(monitor_->Child());
}

}  // namespace
}  // namespace quorvel::fileindex::increment
