#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util/common/run_child.h"
#include "util/log/local_time.h"
#include "util/log/log.h"
#include "log_test_support.h"

namespace quorvel::logtest {
namespace {

using log::InitLog;
using log::Level;
using ::testing::HasSubstr;
using ::testing::Not;

const auto kNoon = LocalTime(2024, 3, 9, 12, 0, 5);

long ThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

struct Emitter {
  // Logs at a known line and returns it.
  static int Emit(const std::string& text) {
    LOGE("emitted:", text, 42);
    return __LINE__ - 1;
  }
};

using LogFileTest = TempFolderTest;

TEST_F(LogFileTest, WritesTheLineLayout) {
  FakeClock clock(kNoon);
  InitLog(dir_ + "/app", true, false, clock);
  const int line = Emitter::Emit("hello");
  long other_tid = 0;
  std::thread([&] {
    other_tid = ThreadId();
    LOGI("from another thread");
  }).join();

  const auto lines = Lines(Read("app_all.20240309"));
  ASSERT_EQ(lines.size(), 2u);
  const std::regex layout(R"(\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\] \[([A-Z]+)\] \[func=([^\]]+)\] (\d+)\[(\d+)\] (.*))");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, layout)) << lines[0];
  EXPECT_EQ(m[1], "2024-03-09 12:00:05");
  EXPECT_EQ(m[2], "ERROR");
  EXPECT_EQ(m[3], "quorvel::logtest::{anonymous}::Emitter::Emit");
  EXPECT_EQ(m[4], std::to_string(line));
  EXPECT_EQ(m[5], std::to_string(ThreadId()));
  EXPECT_EQ(m[6], "emitted:hello42");

  ASSERT_TRUE(std::regex_match(lines[1], m, layout)) << lines[1];
  EXPECT_EQ(m[2], "INFO");
  EXPECT_EQ(m[3], "quorvel::logtest::{anonymous}::LogFileTest_WritesTheLineLayout_Test::TestBody::<lambda>");
  EXPECT_EQ(m[5], std::to_string(other_tid));
  EXPECT_NE(other_tid, ThreadId());
}

struct Routing {
  bool verbose;
  Level level;
  const char* name;
  bool in_error_file;
  bool in_all_file;
};

TEST_F(LogFileTest, RoutesEachLevelToItsFiles) {
  const Routing cases[] = {
      {true, Level::Panic, "PANIC", true, true},      {true, Level::Fatal, "FATAL", true, true},
      {true, Level::Error, "ERROR", true, true},      {true, Level::Warning, "WARNING", false, true},
      {true, Level::Info, "INFO", false, true},       {true, Level::Debug, "DEBUG", false, true},
      {true, Level::Trace, "TRACE", false, false},    {false, Level::Error, "ERROR", true, true},
      {false, Level::Info, "INFO", false, true},      {false, Level::Debug, "DEBUG", false, false},
      {true, static_cast<Level>(42), "UNKNOWN", false, false},
  };
  FakeClock clock(kNoon);
  int n = 0;
  for (const auto& c : cases) {
    const std::string prefix = dir_ + "/case" + std::to_string(n++);
    InitLog(prefix, c.verbose, false, clock);
    log::Write(c.level, __PRETTY_FUNCTION__, 1, "entry");
    const std::string tag = std::string("[") + c.name + "]";
    const auto error_file = testing::ReadText(prefix + "_error.20240309");
    const auto all_file = testing::ReadText(prefix + "_all.20240309");
    EXPECT_EQ(error_file.find(tag) != std::string::npos, c.in_error_file) << c.name << " verbose=" << c.verbose;
    EXPECT_EQ(all_file.find(tag) != std::string::npos, c.in_all_file) << c.name << " verbose=" << c.verbose;
  }
}

TEST_F(LogFileTest, StartsNewFilesAfterLocalMidnight) {
  FakeClock clock(LocalTime(2024, 3, 9, 23, 59, 59));
  InitLog(dir_ + "/logs/app", true, false, clock);
  LOGE("before midnight");
  clock.Set(LocalTime(2024, 3, 10, 0, 0, 1));
  LOGE("after midnight");
  LOGD("debug after midnight");

  EXPECT_THAT(Read("logs/app_all.20240309"), HasSubstr("before midnight"));
  EXPECT_THAT(Read("logs/app_all.20240309"), Not(HasSubstr("after midnight")));
  EXPECT_THAT(Read("logs/app_error.20240309"), HasSubstr("before midnight"));
  EXPECT_EQ(Lines(Read("logs/app_all.20240310")).size(), 2u);
  EXPECT_EQ(Lines(Read("logs/app_error.20240310")).size(), 1u);
  EXPECT_THAT(Read("logs/app_error.20240310"), HasSubstr("[2024-03-10 00:00:01] [ERROR]"));
}

TEST_F(LogFileTest, EmptyPrefixWritesIntoTheWorkingFolderAndMakesTheLogFolder) {
  FakeClock clock(kNoon);
  InitLog("", true, false, clock);
  LOGE("x");
  EXPECT_TRUE(Exists("_all.20240309"));
  EXPECT_TRUE(Exists("_error.20240309"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/log"));
}

TEST_F(LogFileTest, CreatesMissingFoldersAndFilesWithTheirModes) {
  FakeClock clock(kNoon);
  InitLog(dir_ + "/a/b/app", true, false, clock);
  LOGE("x");
  struct stat st {};
  for (const char* folder : {"a", "a/b"}) {
    ASSERT_EQ(::stat((dir_ + "/" + folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << folder;
  }
  ASSERT_EQ(::stat((dir_ + "/a/b/app_all.20240309").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(LogFileTest, AppendsToTheFileOfTheDay) {
  FakeClock clock(kNoon);
  { std::ofstream(dir_ + "/app_all.20240309") << "earlier line\n"; }
  InitLog(dir_ + "/app", true, false, clock);
  LOGI("later line");
  const auto lines = Lines(Read("app_all.20240309"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "earlier line");
}

void Touch(const std::string& path, std::chrono::system_clock::time_point mtime) {
  std::ofstream(path) << "old\n";
  const timeval tv = {std::chrono::system_clock::to_time_t(mtime), 0};
  const timeval times[2] = {tv, tv};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST_F(LogFileTest, RemovesFilesOfThePatternOlderThanADay) {
  const auto now = std::chrono::system_clock::now();
  FakeClock clock(now);
  const auto two_days_ago = now - std::chrono::hours(48);
  struct Row {
    const char* name;
    std::chrono::system_clock::time_point mtime;
    bool kept;
  };
  const Row rows[] = {
      {"app_all.20000101", two_days_ago, false},
      {"app_all.20000102", now - std::chrono::hours(23), true},   // younger than a day
      {"app_all.20000101_lock", two_days_ago, true},
      {"app_all.20000101_symlink", two_days_ago, true},
      {"app_all.notadate", two_days_ago, true},
      {"other_all.20000101", two_days_ago, true},
      {"app_error.20000101", two_days_ago, true},                 // the error file opened nothing
  };
  for (const auto& r : rows) Touch(dir_ + "/" + r.name, r.mtime);

  InitLog(dir_ + "/app", true, false, clock);
  LOGI("opens the all file");
  InitLog(dir_ + "/elsewhere/app", true, false, clock);  // waits for the clean-up to end

  for (const auto& r : rows) EXPECT_EQ(Exists(r.name), r.kept) << r.name;
}

TEST_F(LogFileTest, NeverRemovesTheFileItJustOpened) {
  // The clock runs two days ahead of the file times, so every file looks old to the clean-up.
  FakeClock clock(std::chrono::system_clock::now() + std::chrono::hours(48));
  InitLog(dir_ + "/app", true, false, clock);
  LOGE("kept");
  InitLog(dir_ + "/elsewhere/app", true, false, clock);
  const std::string date = log::detail::LocalDate(clock.Now());
  EXPECT_THAT(Read("app_all." + date), HasSubstr("kept"));
  EXPECT_THAT(Read("app_error." + date), HasSubstr("kept"));
}

TEST_F(LogFileTest, ReportsAFailedWriteAndGoesOn) {
  { std::ofstream(dir_ + "/afile") << "not a folder\n"; }
  FakeClock clock(kNoon);
  InitLog(dir_ + "/afile/app", true, true, clock);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  LOGE("still logged");
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_THAT(out, HasSubstr("still logged"));  // the other destinations still get the entry
  const std::string failure = "Failed to fire hook: mkdir " + dir_ + "/afile: Not a directory\n";
  EXPECT_EQ(err, failure + failure);  // one for each file destination
}

TEST_F(LogFileTest, LinesOfConcurrentWritersNeverInterleave) {
  FakeClock clock(kNoon);
  InitLog(dir_ + "/app", true, false, clock);
  constexpr int kThreads = 8, kEntries = 200;
  const std::string big(4000, 'x');
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEntries; ++i) LOGD("t", t, "i", i, big);
      });
    }
  }
  const auto lines = Lines(Read("app_all.20240309"));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEntries));
  const std::regex head(R"(\[[^\]]+\] \[DEBUG\] \[func=[^\]]+\] \d+\[\d+\] t\di\d+)");
  for (const auto& line : lines) {
    ASSERT_GT(line.size(), big.size());
    const std::string tail = line.substr(line.size() - big.size());
    ASSERT_TRUE(std::regex_match(line.substr(0, line.size() - big.size()), head) && tail == big)
        << line.substr(0, 120);
  }
}

TEST(LogBeforeInit, GoesToStandardErrorThenToTheChosenDestinations) {
  const auto r = testing::RunChild({LOG_PROBE});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.err, std::regex(R"(\[[^\]]+\] \[ERROR\] \[func=main\] \d+\[\d+\] early failure\n)")))
      << r.err;
  EXPECT_THAT(r.out, HasSubstr("] [DEBUG] [func=main] "));
  EXPECT_THAT(r.out, HasSubstr("after init"));
  EXPECT_THAT(r.out, Not(HasSubstr("early failure")));
}

}  // namespace
}  // namespace quorvel::logtest
