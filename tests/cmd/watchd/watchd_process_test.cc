// The installed watchd over real folder trees: what it records for creations, changes, renames
// (also across folders and of names with commas, spaces and Chinese characters), folders made
// after its start, excluded folders, a burst of 10,000 creations and an overflow of the kernel's
// event queue. Each case waits for a flush (watchd looks every 10 seconds).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"
#include "search/fileindex/increment/watchd_args.h"
#include "support/eventually.h"
#include "support/installed.h"
#include "support/scratch_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using fileindex::increment::ProcessPaths;
using quorvel::testing::Eventually;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

class WatchdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tree_);
    fs::create_directories(out_);
  }
  void TearDown() override {
    if (watchd_) watchd_->Kill();
  }

  // Starts watchd on the tree and waits until its watches are set up; with max_watches, in a
  // user namespace of its own whose inotify watches are limited to that many.
  void Start(const std::string& exts, const std::vector<std::string>& excluded = {}, int max_watches = 0) {
    std::vector<std::string> exclude_list = excluded;
    exclude_list.push_back(out_);
    // The arguments as scoutd encodes them.
    platform::ChildSpec spec;
    spec.argv = {testing::InstalledProgram("watchbox/watchd"), ProcessPaths({tree_}), exts, ProcessPaths({out_ + "/"}),
                 "1", ProcessPaths(exclude_list)};
    if (max_watches > 0)
      spec.argv.insert(spec.argv.begin(), {"/usr/bin/unshare", "-Ur", "sh", "-c",
                                           "echo " + std::to_string(max_watches) +
                                               " > /proc/sys/user/max_inotify_watches && exec \"$0\" \"$@\""});
    spec.out = spec.err = platform::StdStream::AppendTo(console_);
    auto child = platform::ChildProcess::Start(spec);
    ASSERT_TRUE(child) << child.error().text;
    watchd_ = *child;
    ASSERT_TRUE(Eventually([&] { return ReadText(console_).find("watching: ") != std::string::npos; }))
        << ReadText(console_);
  }

  // Every record line written so far, in file order.
  std::vector<std::string> Records() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    std::vector<std::string> lines;
    for (const auto& name : names) {
      if (name.size() < 5 || name.substr(name.size() - 5) != ".done") continue;
      const std::string text = ReadText(out_ + "/" + name);
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
          lines.push_back("UNTERMINATED:" + text.substr(at));
          break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
      }
    }
    return lines;
  }

  // The record lines without their time field: "action,path,extra".
  std::set<std::string> Changes() const {
    std::set<std::string> changes;
    for (const auto& line : Records()) {
      const auto first = line.find(','), last = line.rfind(',');
      const auto time = line.rfind(',', last - 1);
      changes.insert(line.substr(0, time) + line.substr(last));
      (void)first;
    }
    return changes;
  }

  bool HasChange(const std::string& change) const { return Changes().count(change) != 0; }

  ScratchDir dir_;
  std::string tree_ = dir_ / "tree";
  std::string out_ = dir_ / "watchbox";
  std::string console_ = dir_ / "console.txt";
  std::shared_ptr<platform::ChildProcess> watchd_;
};

TEST(WatchdUsageTest, FewerThanFourArgumentsPrintTheUsageAndExitWith1) {
  ScratchDir dir;
  platform::ChildSpec spec;
  spec.argv = {testing::InstalledProgram("watchbox/watchd"), "a", "b", "c"};
  spec.out = platform::StdStream::AppendTo(dir / "out");
  auto child = platform::ChildProcess::Start(spec);
  ASSERT_TRUE(child);
  EXPECT_EQ((*child)->Wait(), 1);
  EXPECT_THAT(ReadText(dir / "out"), HasSubstr("usage:"));
}

TEST_F(WatchdTest, RecordsAcceptedChangesOfTheWholeTree) {
  fs::create_directories(tree_ + "/sub");
  fs::create_directories(tree_ + "/skip");
  WriteText(tree_ + "/old.doc", "old");
  WriteText(tree_ + "/gone.txt", "x");
  Start("doc,txt", {tree_ + "/skip"});

  WriteText(tree_ + "/a.doc", "a");
  WriteText(tree_ + "/b.pdf", "not watched");
  WriteText(tree_ + "/Report, final.doc", "comma");
  WriteText(tree_ + "/季度 报告.doc", "chinese");
  WriteText(tree_ + "/skip/x.doc", "excluded");
  fs::rename(tree_ + "/old.doc", tree_ + "/sub/moved.doc");  // across folders
  fs::remove(tree_ + "/gone.txt");
  // A folder made after the start, with a file written at once and one later.
  fs::create_directories(tree_ + "/new/deeper");
  WriteText(tree_ + "/new/deeper/first.doc", "1");
  ASSERT_TRUE(Eventually([&] { return ReadText(console_).find("new/deeper/first.doc") != std::string::npos; }));
  WriteText(tree_ + "/new/deeper/second.doc", "2");
  fs::rename(tree_ + "/new", tree_ + "/renamed");  // the folder's watches follow it
  WriteText(tree_ + "/renamed/deeper/third.doc", "3");

  const std::string t = tree_;
  ASSERT_TRUE(Eventually([&] { return HasChange("1," + t + "/renamed/deeper/third.doc,"); }, std::chrono::seconds(60)))
      << ReadText(console_);
  const auto changes = Changes();
  for (const std::string& expected :
       {"1," + t + "/a.doc,", "3," + t + "/a.doc,", "1," + t + "/Report%2C final.doc,", "1," + t + "/季度 报告.doc,",
        "4," + t + "/sub/moved.doc," + t + "/old.doc", "2," + t + "/gone.txt,", "1," + t + "/new/deeper/first.doc,",
        "1," + t + "/new/deeper/second.doc,"})
    EXPECT_THAT(changes, Contains(expected));
  for (const auto& change : changes) {
    EXPECT_THAT(change, Not(HasSubstr("b.pdf")));
    EXPECT_THAT(change, Not(HasSubstr("/skip/")));
    EXPECT_THAT(change, Not(HasSubstr("QV_FILEMGR")));
  }
  for (const auto& line : Records()) EXPECT_THAT(line, Not(HasSubstr("UNTERMINATED")));
  // Folders are never recorded.
  EXPECT_THAT(changes, Not(Contains("1," + t + "/new,")));
}

TEST_F(WatchdTest, ABurstOf10000CreationsLosesNothing) {
  Start("all");
  constexpr int kFiles = 10000;
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = tree_ + "/f" + std::to_string(i) + ".txt";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  std::set<std::string> created;
  ASSERT_TRUE(Eventually(
      [&] {
        created.clear();
        for (const auto& line : Records())
          if (line.rfind("1,", 0) == 0) created.insert(line.substr(2, line.find(',', 2) - 2));
        return created.size() == kFiles;
      },
      std::chrono::seconds(90)))
      << created.size() << " of " << kFiles;
  EXPECT_THAT(ReadText(console_), Not(HasSubstr("buffer overflow")));
}

TEST_F(WatchdTest, AnOverflowIsReportedAndFoldersMadeMeanwhileAreWatchedAfterwards) {
  Start("doc");
  // Stopped, watchd reads nothing while more events arrive than the kernel queues.
  ASSERT_EQ(::kill(watchd_->Pid(), SIGSTOP), 0);
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  long limit = 16384;
  limit_file >> limit;
  for (long i = 0; i <= limit; ++i) {
    const std::string path = tree_ + "/n" + std::to_string(i);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  fs::create_directories(tree_ + "/late");
  ASSERT_EQ(::kill(watchd_->Pid(), SIGCONT), 0);
  ASSERT_TRUE(Eventually([&] { return ReadText(console_).find("buffer overflow") != std::string::npos; }))
      << "no overflow reported";
  WriteText(tree_ + "/late/after.doc", "x");
  ASSERT_TRUE(Eventually([&] { return HasChange("1," + tree_ + "/late/after.doc,"); }, std::chrono::seconds(60)))
      << ReadText(console_).substr(0, 2000);
}

TEST_F(WatchdTest, TheWatchLimitIsReportedOnceAndTheFoldersLeftWithoutAWatchAreNamed) {
  for (int i = 0; i < 8; ++i) fs::create_directories(tree_ + "/f" + std::to_string(i));
  Start("doc", {}, 3);
  const std::string console = ReadText(console_);
  EXPECT_THAT(console, HasSubstr("fs.inotify.max_user_watches"));
  EXPECT_EQ(console.find("watch limit reached"), console.rfind("watch limit reached")) << console;
  std::size_t unwatched = 0;
  for (std::size_t at = console.find("not watched: "); at != std::string::npos; at = console.find("not watched: ", at + 1))
    ++unwatched;
  EXPECT_EQ(unwatched, 6u) << console;  // the tree and two of its folders have the three watches
  // The watched root still reports its changes.
  WriteText(tree_ + "/root.doc", "x");
  EXPECT_TRUE(Eventually([&] { return HasChange("1," + tree_ + "/root.doc,"); }, std::chrono::seconds(60)));
}

}  // namespace
}  // namespace quorvel
