/*
 * Starts real shell and sleep processes and observes them from outside through exit statuses,
 * files they write and /proc. Most checks go through a ChildProcess handle, which starts the
 * program, waits for it and kills it together with its group. Detached processes have no handle,
 * so they report their own process id in a file. Whatever happens at a time the test cannot know
 * is polled with Eventually.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/scratch_dir.h"
#include "support/eventually.h"

namespace quorvel::platform {
namespace {

using quorvel::testing::Eventually;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

// A failed start is recorded with its error text and gives null, so callers assert on the result
// before they use it.
std::shared_ptr<ChildProcess> StartOk(const ChildSpec& spec) {
  auto child = ChildProcess::Start(spec);
  EXPECT_TRUE(child) << (child ? "" : child.error().text);
  return child ? *child : nullptr;
}

ChildSpec Shell(const std::string& script) {
  ChildSpec spec;
  spec.argv = {"/bin/sh", "-c", script};
  return spec;
}

TEST(ProcessExists, TellsLiveFromGone) {
  auto done = StartOk(Shell("exit 0"));
  auto zombie = StartOk(Shell("exit 0"));
  ASSERT_TRUE(done && zombie);
  // The id is read before Wait, which reaps the child and so ends the id's link to it.
  int reaped_pid = done->Pid();
  done->Wait();
  // Ended but not reaped: the handle keeps it a zombie, which kill(pid, 0) still finds.
  ASSERT_TRUE(Eventually([&] { return !zombie->Running(); }));
  ASSERT_EQ(::kill(zombie->Pid(), 0), 0);

  // kill() gives 0 and negative numbers a meaning of their own, a whole group or every process, so
  // they must be answered with false and not passed on. A zombie still has an id but counts as
  // gone.
  struct Case {
    const char* what;
    int pid;
    bool exists;
  } cases[] = {
      {"self", static_cast<int>(::getpid()), true},
      {"init (alive, or EPERM)", 1, true},
      {"reaped child", reaped_pid, false},
      {"zombie child", zombie->Pid(), false},
      {"zero names a group", 0, false},
      {"negative names a group", -1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ProcessExists(c.pid), c.exists) << c.what;
}

TEST(ChildProcess, RunsInItsWorkingFolderWithTheGivenStreams) {
  ScratchDir dir;
  const std::string out = dir / "out.txt";
  // The earlier line must survive, which shows that the output is appended and the file is not cut
  // to zero length.
  WriteText(out, "old\n");
  ChildSpec spec = Shell("cat; pwd");  // cat ends at once on /dev/null
  spec.working_folder = dir.path();
  spec.in = StdStream::Null();
  spec.out = StdStream::AppendTo(out);
  auto child = StartOk(spec);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->Wait(), 0);
  EXPECT_EQ(ReadText(out), "old\n" + dir.path() + "\n");
}

TEST(ChildProcess, ReportsExitStatusAndSignal) {
  auto exits = StartOk(Shell("exit 3"));
  auto killed = StartOk(Shell("kill -TERM $$"));
  ASSERT_TRUE(exits && killed);
  EXPECT_EQ(exits->Wait(), 3);
  // An end by signal is reported the way a shell does it, as 128 plus the signal number: SIGTERM
  // is 15, which gives 143.
  EXPECT_EQ(killed->Wait(), 128 + SIGTERM);
  EXPECT_FALSE(exits->Running());
  EXPECT_EQ(exits->Wait(), 3) << "the status is remembered";
}

TEST(ChildProcess, StartFailuresAreReported) {
  ScratchDir dir;
  ChildSpec missing_program;
  missing_program.argv = {dir / "no-such-program"};
  ChildSpec missing_folder = Shell("true");
  missing_folder.working_folder = dir / "no-such-folder";
  ChildSpec empty;

  // A missing program, a missing working folder and an empty argument list all have to fail in
  // Start itself, not later as an exit status of the child.
  for (const auto* spec : {&missing_program, &missing_folder, &empty}) {
    auto child = ChildProcess::Start(*spec);
    ASSERT_FALSE(child);
    EXPECT_FALSE(child.error().text.empty());
  }
  EXPECT_NE(ChildProcess::Start(missing_program).error().text.find("No such file"), std::string::npos);
}

TEST(ChildProcess, KillEndsTheWholeGroup) {
  ScratchDir dir;
  const std::string pid_file = dir / "grandchild";
  // The shell puts sleep in the background, notes its id and then stays in wait, so the group has
  // two live processes when the kill comes.
  auto child = StartOk(Shell("sleep 1000 & echo $! > " + pid_file + "; wait"));
  ASSERT_TRUE(child);
  // The line feed is the last thing echo writes, so the number before it is complete.
  ASSERT_TRUE(Eventually([&] { return ReadText(pid_file).find('\n') != std::string::npos; }));
  int grandchild = std::atoi(ReadText(pid_file).c_str());
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(child->Running());

  child->Kill();
  EXPECT_FALSE(child->Running());
  EXPECT_EQ(child->Wait(), 128 + SIGKILL);
  EXPECT_TRUE(Eventually([&] { return !ProcessExists(grandchild); })) << "a zombie counts as gone";
  child->Kill();  // a second kill does nothing
}

TEST(ChildProcess, KillWakesAConcurrentWait) {
  ChildSpec spec;
  spec.argv = {"/bin/sleep", "1000"};
  auto child = StartOk(spec);
  ASSERT_TRUE(child);
  std::optional<int> waited;
  std::thread waiter([&] { waited = child->Wait(); });
  // The kill may come before or after the other thread has entered Wait. Either way Wait has to
  // return 137, which is 128 plus 9.
  child->Kill();
  waiter.join();
  EXPECT_EQ(waited, 128 + SIGKILL);
}

TEST(ChildProcess, ChildGetsDefaultSignalsAndNoInheritedDescriptors) {
  // An ignored signal stays ignored across exec, unlike one with a handler, so the child must have
  // its default put back explicitly.
  IgnoreSigpipe();
  // A descriptor opened without close-on-exec, as a careless library might.
  int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  // dup2 clears close-on-exec on the new descriptor, and the fixed number 50 is one the script can
  // look for.
  ASSERT_EQ(::dup2(leaky, 50), 50);
  ::close(leaky);

  ScratchDir dir;
  const std::string out = dir / "status";
  ChildSpec spec = Shell("grep SigIgn /proc/self/status; test -e /proc/self/fd/50 && echo leaked || echo closed");
  spec.out = StdStream::AppendTo(out);
  auto child = StartOk(spec);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->Wait(), 0);
  ::close(50);

  std::string text = ReadText(out);
  EXPECT_NE(text.find("closed"), std::string::npos) << text;
  // The SigIgn line is printed first, so the first tab in the text is the one in front of its
  // mask.
  auto tab = text.find('\t');
  ASSERT_NE(tab, std::string::npos) << text;
  // The mask is hexadecimal, with signal n at bit n - 1. SIGPIPE is 13 on Linux, so the bit tested
  // is 0x1000.
  unsigned long long ignored = std::strtoull(text.c_str() + tab + 1, nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE stays ignored in the child";
}

TEST(SpawnDetached, StartsInTheFolderAndLeavesNoZombie) {
  ScratchDir dir;
  const std::string out = dir / "out";
  // The text is written to another name and then moved into place, so the test never reads half of
  // it. The relative names also depend on the working folder being set.
  auto started = SpawnDetached({"/bin/sh", "-c", "echo $$ $(pwd) > out.tmp && mv out.tmp out"}, dir.path());
  ASSERT_TRUE(started) << started.error().text;
  ASSERT_TRUE(Eventually([&] { return !ReadText(out).empty(); }));
  std::string text = ReadText(out);
  int pid = std::atoi(text.c_str());
  EXPECT_NE(text.find(" " + dir.path() + "\n"), std::string::npos) << text;
  // A zombie keeps its entry in /proc, so the stat file reads as empty only after the process has
  // been reaped.
  EXPECT_TRUE(Eventually([&] { return ReadText("/proc/" + std::to_string(pid) + "/stat").empty(); }))
      << "the detached child was not reaped";

  EXPECT_FALSE(SpawnDetached({dir / "no-such-program"}, dir.path()));
}

}  // namespace
}  // namespace quorvel::platform
