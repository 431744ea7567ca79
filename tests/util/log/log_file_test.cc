/*
 * Checks the day files of the log by what lands on disk. Most tests set up the log with InitLog,
 * write through the LOG macros or log::Write, and read the files back from a scratch folder. The
 * dates in file names and lines come from a FakeClock, so a test can cross midnight with clock.Set
 * and need not wait. The last two tests run the LOG_PROBE program as a child process and judge it
 * by its output and the files it leaves.
 */
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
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

// The suffix 20240309 in the tests below follows from this date, so the two must change together.
// The one-digit month, day and second show that the log pads with zeros.
const auto kNoon = LocalTime(2024, 3, 9, 12, 0, 5);

// The log line carries the kernel's thread number, which std::thread::id does not give, hence the
// raw system call.
long ThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

struct Emitter {
  // Logs at a known line and returns it.
  static int Emit(const std::string& text) {
    // Keep the return directly below this call, with no line between them: __LINE__ - 1 is the
    // line of the LOGE only while they are neighbours.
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
  // The thread is joined at once, so other_tid is set before it is read below and this entry is
  // the second line of the file.
  std::thread([&] {
    other_tid = ThreadId();
    LOGI("from another thread");
  }).join();

  const auto lines = Lines(Read("app_all.20240309"));
  ASSERT_EQ(lines.size(), 2u);
  // The groups are time, level, function, line number, thread id and message. regex_match must
  // cover the whole line, so extra text before the time fails the test.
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
  // TEST_F makes a class named after the fixture and the test, with the body in its TestBody
  // method, so that is the function around the lambda.
  EXPECT_EQ(m[3], "quorvel::logtest::{anonymous}::LogFileTest_WritesTheLineLayout_Test::TestBody::<lambda>");
  EXPECT_EQ(m[5], std::to_string(other_tid));
  // Without two different ids, the check above could pass on a log that printed the main thread's
  // id for both lines.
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
  // ERROR and above go to both files, WARNING and INFO to the all file, and DEBUG to the all file
  // when verbose is on. TRACE reaches neither file even then, and a number outside the enum leaves
  // no entry tagged UNKNOWN.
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
    // A prefix for each case (case0, case1 and so on) keeps the entries of one case from
    // satisfying the checks of the next.
    const std::string prefix = dir_ + "/case" + std::to_string(n++);
    InitLog(prefix, c.verbose, false, clock);
    // Called directly because the level comes from the table, while a LOG macro has its level in
    // its name.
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
  // The clock moves on with no second InitLog, so the log has to choose the file from the time of
  // the entry.
  clock.Set(LocalTime(2024, 3, 10, 0, 0, 1));
  LOGE("after midnight");
  LOGD("debug after midnight");

  EXPECT_THAT(Read("logs/app_all.20240309"), HasSubstr("before midnight"));
  EXPECT_THAT(Read("logs/app_all.20240309"), Not(HasSubstr("after midnight")));
  EXPECT_THAT(Read("logs/app_error.20240309"), HasSubstr("before midnight"));
  // The all file of the new day takes the ERROR and the DEBUG entry, the error file the ERROR
  // entry alone.
  EXPECT_EQ(Lines(Read("logs/app_all.20240310")).size(), 2u);
  EXPECT_EQ(Lines(Read("logs/app_error.20240310")).size(), 1u);
  EXPECT_THAT(Read("logs/app_error.20240310"), HasSubstr("[2024-03-10 00:00:01] [ERROR]"));
}

TEST_F(LogFileTest, EmptyPrefixWritesIntoTheWorkingFolderAndMakesNoOtherFolder) {
  FakeClock clock(kNoon);
  // With an empty prefix the file names are the bare suffixes, such as _all.20240309. They are
  // relative, so they land in the current folder.
  InitLog("", true, false, clock);
  LOGE("x");
  EXPECT_TRUE(Exists("_all.20240309"));
  EXPECT_TRUE(Exists("_error.20240309"));
  EXPECT_FALSE(Exists("log"));
}

unsigned Mode(const std::string& path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in place of the file would show its own mode.
  // The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits, so a stray
  // one would fail a comparison too.
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The fixture runs under umask 022, which would leave new files 0644 and folders 0755.
TEST_F(LogFileTest, CreatesFoldersAndFilesForTheOwnerOnly) {
  FakeClock clock(kNoon);
  InitLog(dir_ + "/a/b/app", true, false, clock);
  LOGE("x");
  for (const char* folder : {"a", "a/b"}) EXPECT_EQ(Mode(dir_ + "/" + folder), 0700u) << folder;
  for (const char* file : {"a/b/app_all.20240309", "a/b/app_error.20240309"}) {
    EXPECT_EQ(Mode(dir_ + "/" + file), 0600u) << file;
  }
}

TEST_F(LogFileTest, TightensAnExistingDailyFileAndLeavesAnExistingFolderAlone) {
  std::filesystem::create_directory(dir_ + "/shared");
  // chmod sets the exact mode, while the mode of a newly made file or folder depends on the umask.
  ASSERT_EQ(::chmod((dir_ + "/shared").c_str(), 0755), 0);
  { std::ofstream(dir_ + "/shared/app_all.20240309") << "earlier line\n"; }
  ASSERT_EQ(::chmod((dir_ + "/shared/app_all.20240309").c_str(), 0644), 0);
  { std::ofstream(dir_ + "/shared/app_error.20240309") << "earlier line\n"; }
  ASSERT_EQ(::chmod((dir_ + "/shared/app_error.20240309").c_str(), 0200), 0);  // never loosened

  FakeClock clock(kNoon);
  InitLog(dir_ + "/shared/app", true, false, clock);
  LOGE("x");
  EXPECT_EQ(Mode(dir_ + "/shared"), 0755u);
  // The wanted modes are the old ones with everything but the owner's read and write taken away:
  // 0644 & 0600 is 0600, and 0200 & 0600 stays 0200.
  EXPECT_EQ(Mode(dir_ + "/shared/app_all.20240309"), 0600u);
  EXPECT_EQ(Mode(dir_ + "/shared/app_error.20240309"), 0200u);
  EXPECT_EQ(Lines(Read("shared/app_all.20240309")).size(), 2u);
}

TEST_F(LogFileTest, WritesOnlyIntoARegularFileOfItsOwnName) {
  const std::string target = dir_ + "/target";
  { std::ofstream(target) << "untouched\n"; }
  // If the log followed the link, its entry would end up in target, whose text is compared below.
  ASSERT_EQ(::symlink(target.c_str(), (dir_ + "/app_all.20240309").c_str()), 0);
  // A plain blocking open of a pipe for writing waits for a reader, so a log that opened it that
  // way would hang in LOGE.
  ASSERT_EQ(::mkfifo((dir_ + "/app_error.20240309").c_str(), 0600), 0);  // nobody reads it

  FakeClock clock(kNoon);
  InitLog(dir_ + "/app", true, false, clock);
  ::testing::internal::CaptureStderr();
  LOGE("not through a link or a pipe");
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(Read("target"), "untouched\n");
  // The match ends after the path and colon, so the system's wording of the reason is left open.
  EXPECT_THAT(err, HasSubstr("Failed to fire hook: open " + dir_ + "/app_all.20240309: "));
  EXPECT_THAT(err, HasSubstr("Failed to fire hook: open " + dir_ + "/app_error.20240309: "));
}

constexpr std::size_t kFourMiB = std::size_t{4} << 20;

TEST_F(LogFileTest, AHugeValueAddsOnlyAFewKiBAndItsLength) {
  FakeClock clock(kNoon);
  InitLog(dir_ + "/app", true, false, clock);
  // The text around the fill takes 14 bytes, 12 before it and 2 after, so the request is 4 MiB
  // exactly.
  const std::string request = "{\"keyword\":\"" + std::string(kFourMiB - 14, 'k') + "\"}";
  ASSERT_EQ(request.size(), kFourMiB);
  LOGD("req:", request);
  LOGE("req:", request, " meta:", request);  // two operands, each cut on its own

  const auto all = Read("app_all.20240309");
  const auto error = Read("app_error.20240309");
  EXPECT_LE(all.size(), 3 * log::kMaxOperandBytes + 1024);  // three cut values, two line heads
  EXPECT_LE(error.size(), 2 * log::kMaxOperandBytes + 512);
  // 4194304 is 4 << 20, the full length of the value. Its closing quote and brace are cut off with
  // the rest.
  const std::string cut = request.substr(0, log::kMaxOperandBytes) + "…[cut, 4194304 bytes]";
  const auto lines = Lines(all);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], ::testing::EndsWith("] req:" + cut));
  EXPECT_THAT(lines[1], ::testing::EndsWith("] req:" + cut + " meta:" + cut));
}

TEST_F(LogFileTest, CutsAWholeMessageOfManyOperands) {
  FakeClock clock(kNoon);
  InitLog(dir_ + "/app", true, false, clock);
  const std::string part(1000, 'p');  // each operand under its own bound
  std::string joined;
  for (int i = 0; i < 20; ++i) joined += part;
  // Twenty operands of 1000 bytes pass the operand bound one by one, but the joined 20000 bytes
  // exceed the message bound, and the note counts the joined text.
  LOGI(part, part, part, part, part, part, part, part, part, part, part, part, part, part, part, part, part, part,
       part, part);
  // This text comes in ready-made and not through Join's operands, so the wanted length is the
  // message bound and not the smaller operand bound.
  log::Write(Level::Info, __PRETTY_FUNCTION__, 1, std::string(kFourMiB, 'w'));

  const auto lines = Lines(Read("app_all.20240309"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], ::testing::EndsWith("] " + joined.substr(0, log::kMaxMessageBytes) + "…[cut, 20000 bytes]"));
  EXPECT_THAT(lines[1], ::testing::EndsWith("] " + std::string(log::kMaxMessageBytes, 'w') + "…[cut, 4194304 bytes]"));
}

TEST_F(LogFileTest, NeverSplitsACharacterAtTheCut) {
  FakeClock clock(kNoon);
  InitLog(dir_ + "/app", true, false, clock);
  // Three-byte characters after two ASCII bytes: the bound falls inside a character.
  const std::string text = "ab" + [] {
    std::string s;
    for (int i = 0; i < 3000; ++i) s += "检";
    return s;
  }();
  LOGI("name:", text);
  const auto lines = Lines(Read("app_all.20240309"));
  ASSERT_EQ(lines.size(), 1u);
  // Rounds down to whole characters after the two ASCII bytes. With a bound of 100, for example,
  // 98 / 3 * 3 is 96 and kept is 98. The full length in the note is 2 + 3000 * 3 = 9002.
  const std::size_t kept = 2 + (log::kMaxOperandBytes - 2) / 3 * 3;
  // If a new bound fell exactly between two characters, nothing would be split and the test would
  // prove nothing, so it stops here.
  ASSERT_LT(kept, log::kMaxOperandBytes);
  EXPECT_THAT(lines[0], ::testing::EndsWith("] name:" + text.substr(0, kept) + "…[cut, 9002 bytes]"));
}

// Day files stop at their limit with one entry that says so, and the next day starts afresh.
TEST_F(LogFileTest, StopsADaysFileAtItsSizeLimitAndSaysSoOnce) {
  FakeClock clock(LocalTime(2024, 3, 9, 23, 0, 0));
  constexpr std::uint64_t kLimit = 4096;
  InitLog(dir_ + "/app", true, false, clock, log::LogLimits{kLimit});
  const std::string payload(100, 'z');
  // The payloads alone come to 200 * 100 = 20000 bytes, far over the limit of 4096, so both files
  // fill up.
  for (int i = 0; i < 200; ++i) LOGE("entry", i, payload);
  clock.Set(LocalTime(2024, 3, 10, 0, 0, 1));
  LOGE("next day");

  const std::string note = "log file full for the day, later entries of the day dropped; limit bytes:4096";
  for (const char* name : {"app_all.20240309", "app_error.20240309"}) {
    const std::string text = Read(name);
    const auto lines = Lines(text);
    ASSERT_GE(lines.size(), 2u) << name;
    const std::string& last = lines.back();
    EXPECT_THAT(last, ::testing::EndsWith("] " + note)) << name;
    EXPECT_THAT(last, HasSubstr("[2024-03-09 23:00:00] [WARNING] [func=")) << name;
    // The size of the file without its last line, the note; the 1 is that line's newline. The note
    // itself may go past the limit.
    const std::size_t kept = text.size() - last.size() - 1;
    EXPECT_LE(kept, kLimit) << name;                            // the entries within the limit
    // The first dropped entry takes at most lines[0].size() + 2 bytes: one more for its newline
    // and one for a second digit in its number. Three digits can't occur, since entries of over
    // 100 bytes reach 4096 before number 41.
    EXPECT_GT(kept + lines[0].size() + 2, kLimit) << name;      // and as many as fit
    // Stops before the note. The numbers must run from 0 without a gap, so no entry was lost
    // before the file was full.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      EXPECT_THAT(lines[i], ::testing::EndsWith("entry" + std::to_string(i) + payload)) << name;
    }
  }
  EXPECT_THAT(Read("app_all.20240310"), ::testing::EndsWith("] next day\n"));
  EXPECT_EQ(Lines(Read("app_error.20240310")).size(), 1u);
}

TEST_F(LogFileTest, AFileFullFromEarlierInTheDayStaysFull) {
  FakeClock clock(kNoon);
  constexpr std::uint64_t kLimit = 1000;
  { std::ofstream(dir_ + "/app_all.20240309") << std::string(999, 'x') << "\n"; }
  // The file already holds 999 + 1 = 1000 bytes, just the limit, so the log must count what was
  // there before it opened the file.
  InitLog(dir_ + "/app", true, false, clock, log::LogLimits{kLimit});
  LOGI("dropped 1");
  LOGI("dropped 2");
  const auto lines = Lines(Read("app_all.20240309"));
  // The old line and one note: the second dropped entry adds no note of its own.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[1], HasSubstr("limit bytes:1000"));
}

TEST_F(LogFileTest, DefaultDayLimitIs64MiB) { EXPECT_EQ(log::LogLimits{}.max_day_file_bytes, 64u << 20); }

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
  // The stream is a temporary that closes at the end of this statement, so no late write can
  // change the time that utimes sets below.
  std::ofstream(path) << "old\n";
  const timeval tv = {std::chrono::system_clock::to_time_t(mtime), 0};
  const timeval times[2] = {tv, tv};
  // A failed ASSERT returns from Touch alone; the calling test is marked as failed but goes on.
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
  // A file goes when its name is app_all. plus a date and nothing more, and its modification time
  // is over a day old. The date in the name does not decide its age: app_all.20000102 stays
  // because it was modified 23 hours ago.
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
  // Opening a day file starts the clean-up for that file's pattern. An INFO entry opens the all
  // file alone, which is why the old app_error file stays.
  LOGI("opens the all file");
  InitLog(dir_ + "/elsewhere/app", true, false, clock);  // waits for the clean-up to end

  for (const auto& r : rows) EXPECT_EQ(Exists(r.name), r.kept) << r.name;
}

TEST_F(LogFileTest, NeverRemovesTheFileItJustOpened) {
  // The clock runs two days ahead of the file times, so every file looks old to the clean-up.
  FakeClock clock(std::chrono::system_clock::now() + std::chrono::hours(48));
  InitLog(dir_ + "/app", true, false, clock);
  // An ERROR entry opens both files, so both clean-ups meet a fresh file whose time is two days
  // behind the clock.
  LOGE("kept");
  InitLog(dir_ + "/elsewhere/app", true, false, clock);
  // The clock follows the real date here, so the suffix has to be worked out and can't be written
  // down.
  const std::string date = log::detail::LocalDate(clock.Now());
  EXPECT_THAT(Read("app_all." + date), HasSubstr("kept"));
  EXPECT_THAT(Read("app_error." + date), HasSubstr("kept"));
}

TEST_F(LogFileTest, ReportsAFailedWriteAndGoesOn) {
  { std::ofstream(dir_ + "/afile") << "not a folder\n"; }
  FakeClock clock(kNoon);
  // The prefix needs a folder where a plain file stands, so neither day file can be opened. The
  // third argument turns on standard output, the destination that still works.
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
    // std::jthread joins when it is destroyed, so the end of this block waits for the writers
    // before the file is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEntries; ++i) LOGD("t", t, "i", i, big);
      });
    }
  }
  const auto lines = Lines(Read("app_all.20240309"));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEntries));
  // Label and number join without blanks, as in t3i17, and one digit is enough for threads 0 to 7.
  const std::regex head(R"(\[[^\]]+\] \[DEBUG\] \[func=[^\]]+\] \d+\[\d+\] t\di\d+)");
  for (const auto& line : lines) {
    // Guards the subtraction below: sizes are unsigned, so a shorter line would wrap round and
    // make substr throw.
    ASSERT_GT(line.size(), big.size());
    const std::string tail = line.substr(line.size() - big.size());
    ASSERT_TRUE(std::regex_match(line.substr(0, line.size() - big.size()), head) && tail == big)
        << line.substr(0, 120);
  }
}

TEST(LogBeforeInit, GoesToStandardErrorThenToTheChosenDestinations) {
  const auto r = testing::RunChild({LOG_PROBE});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The match covers the whole of r.err, so the early entry must be the one thing the child wrote
  // there.
  EXPECT_TRUE(std::regex_match(r.err, std::regex(R"(\[[^\]]+\] \[ERROR\] \[func=main\] \d+\[\d+\] early failure\n)")))
      << r.err;
  EXPECT_THAT(r.out, HasSubstr("] [DEBUG] [func=main] "));
  EXPECT_THAT(r.out, HasSubstr("after init"));
  // An entry written before the set-up is not repeated to the destinations chosen later.
  EXPECT_THAT(r.out, Not(HasSubstr("early failure")));
}

TEST(LogElsewhere, LeavesTheWorkingFolderOfTheProgramEmpty) {
  const testing::ScratchDir work, logs;
  // With this umask a plain mkdir of mode 0777 would give 0755, so the 0700 below has to come from
  // the log. The old value is put back before the first ASSERT, which could leave the test early.
  const mode_t old_umask = ::umask(022);  // inherited by the child
  const auto r = testing::RunChild({LOG_PROBE, work.path(), logs / "deep/app"});
  ::umask(old_umask);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
  EXPECT_EQ(Mode(logs / "deep"), 0700u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(logs / "deep")) {
    names.push_back(e.path().filename());
    EXPECT_EQ(Mode(e.path()), 0600u) << e.path();
  }
  // Directory order is not fixed. Sorted, app_all names come before app_error names and dates rise
  // within each, so the last name is the newest error file.
  std::sort(names.begin(), names.end());
  ASSERT_GE(names.size(), 2u);  // more when the child ran across midnight
  EXPECT_THAT(testing::ReadText(logs / ("deep/" + names.back())), HasSubstr("an error after init"));
}

}  // namespace
}  // namespace quorvel::logtest
