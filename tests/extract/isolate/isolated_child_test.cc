/*
 * Checks that a parent process can run work in a child, read its bytes and learn how it ended. The
 * small functions at the top are the child's work: each is given a descriptor to write to, and
 * some end badly or not at all on purpose. The tests start one under given limits, read with
 * ReadExact and, where the manner of its end matters, ask Finish for a description.
 */
#include "extract/util/isolate/isolated_child.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace quorvel::extract::isolate {
namespace {

void WriteHello(int fd, const void*) { (void)!write(fd, "hello", 5); }

void SpinForever(int, const void*) {
  // The volatile accesses keep the endless loop from being optimised away, so it really uses up
  // CPU time.
  volatile unsigned long n = 0;
  for (;;) n = n + 1;
}

void SleepForever(int, const void*) {
  // Uses almost no CPU time, so the wall-clock limit has to end it; the loop is needed because
  // pause returns after a handled signal.
  for (;;) pause();
}

void Crash(int, const void*) { raise(SIGSEGV); }

// Asks for more address space than the limit allows and reports whether it got it.
void MapTooMuch(int fd, const void*) {
  // Asks for 2 GiB; the size_t keeps the shift out of 32-bit int, where it would overflow. Both
  // answers below have 7 letters, so one length serves writer and reader.
  void* p = mmap(nullptr, std::size_t{2} << 30, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  (void)!write(fd, p == MAP_FAILED ? "refused" : "granted", 7);
}

TEST(IsolatedChild, ReadsWhatTheChildWrites) {
  auto child = IsolatedChild::Start({}, WriteHello, nullptr);
  ASSERT_TRUE(child.has_value()) << child.error().text;
  char buf[5];
  ASSERT_EQ(child->ReadExact(buf, 5), IsolatedChild::Read::kOk);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(child->ReadExact(buf, 1), IsolatedChild::Read::kEnd);
  EXPECT_EQ(child->Finish(), "exited with status 0");
}

struct EndCase {
  const char* label;
  ChildWork work;
  ChildLimits limits;
  IsolatedChild::Read read;
  std::string how;
};

class IsolatedChildEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(IsolatedChildEndTest, ParentSurvivesTheChild) {
  auto child = IsolatedChild::Start(GetParam().limits, GetParam().work, nullptr);
  ASSERT_TRUE(child.has_value());
  char c;
  EXPECT_EQ(child->ReadExact(&c, 1), GetParam().read);
  EXPECT_EQ(child->Finish(), GetParam().how);
}

// A child killed by a signal closes its side, so the read sees the end; on Linux 24 is SIGXCPU,
// sent when the CPU limit is reached. The sleeping child is still alive when its 300 ms are over,
// hence the timeout, and SIGKILL ends it.
INSTANTIATE_TEST_SUITE_P(
    Table, IsolatedChildEndTest,
    ::testing::Values(
        EndCase{"crash", Crash, {}, IsolatedChild::Read::kEnd, "killed by signal 11"},
        EndCase{"cpu_limit", SpinForever, {.cpu_seconds = 1}, IsolatedChild::Read::kEnd, "killed by signal 24"},
        EndCase{"wall_clock", SleepForever, {.wall = std::chrono::milliseconds(300)}, IsolatedChild::Read::kTimeout,
                "killed by signal 9"}),
    [](const auto& info) { return info.param.label; });

TEST(IsolatedChild, MemoryLimitRefusesLargeMappings) {
  auto child = IsolatedChild::Start({.memory_bytes = std::size_t{256} << 20}, MapTooMuch, nullptr);
  ASSERT_TRUE(child.has_value());
  char buf[7];
  ASSERT_EQ(child->ReadExact(buf, 7), IsolatedChild::Read::kOk);
  EXPECT_EQ(std::string(buf, 7), "refused");

  // The same request succeeds under 4 GiB, which shows that the refusal came from the limit.
  auto roomy = IsolatedChild::Start({.memory_bytes = std::size_t{4} << 30}, MapTooMuch, nullptr);
  ASSERT_TRUE(roomy.has_value());
  ASSERT_EQ(roomy->ReadExact(buf, 7), IsolatedChild::Read::kOk);
  EXPECT_EQ(std::string(buf, 7), "granted");
}

}  // namespace
}  // namespace quorvel::extract::isolate
