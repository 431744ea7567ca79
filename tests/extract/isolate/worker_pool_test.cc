// Pooled workers: each request's work under the budget, a worker reused only after a document that
// went well, and whatever one document does (crash, loop, hold memory, fail) never reaches the
// next document's answer.
#include "extract/util/isolate/worker_pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::extract::isolate {
namespace {

const Budget kSmall{std::chrono::seconds(2), 256};

std::string& Remembered() {
  static std::string value;
  return value;
}

void BurnCpu(std::chrono::milliseconds how_long) {
  const auto start = std::chrono::steady_clock::now();
  rusage begin{};
  getrusage(RUSAGE_SELF, &begin);
  for (;;) {
    for (int i = 0; i < 100000; ++i) asm volatile("");
    rusage now{};
    getrusage(RUSAGE_SELF, &now);
    const auto used = std::chrono::seconds(now.ru_utime.tv_sec - begin.ru_utime.tv_sec) +
                      std::chrono::microseconds(now.ru_utime.tv_usec - begin.ru_utime.tv_usec);
    if (used >= how_long || std::chrono::steady_clock::now() - start > std::chrono::seconds(50)) return;
  }
}

// The test's documents, named by the request.
TextResult Task(const std::string& request) {
  if (request == "pid") return {std::to_string(getpid()), ""};
  if (request == "recall") return {Remembered(), ""};
  if (request == "taint") {
    Remembered() = "tainted";
    return {"", "failed after tainting"};
  }
  if (request == "loop") {
    for (;;) asm volatile("");
  }
  if (request == "sleep") std::this_thread::sleep_for(std::chrono::hours(1));
  if (request == "allocate") {
    std::vector<std::string> held;
    for (;;) held.emplace_back(std::size_t{16} << 20, 'm');  // touched, so resident too
  }
  if (request == "crash") ::raise(SIGSEGV);
  if (request == "exit") ::_exit(3);
  if (request == "hold") {
    // Kept after the answer: the worker now holds far more than it did at its fork.
    auto* kept = new std::string(std::size_t{100} << 20, 'h');
    return {std::to_string(kept->size() > 0), ""};
  }
  if (request == "burn") {
    BurnCpu(std::chrono::milliseconds(2000));
    return {"burnt", ""};
  }
  if (request == "cpu_left") {
    // Milliseconds of CPU time this worker may still use.
    rlimit cpu{};
    getrlimit(RLIMIT_CPU, &cpu);
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const long used_ms = (self.ru_utime.tv_sec + self.ru_stime.tv_sec) * 1000 +
                         (self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1000;
    return {std::to_string(static_cast<long>(cpu.rlim_cur) * 1000 - used_ms), ""};
  }
  if (request == "big") return {std::string(3 << 20, 'x'), "partial"};
  if (request == "sleep1") {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return {"slept", ""};
  }
  return {"echo " + request, ""};
}

TEST(WorkerPool, ReturnsTheWorkersTextAndError) {
  WorkerPool pool(kSmall, Task);
  TextResult r = pool.Run("big");
  EXPECT_EQ(r.text, std::string(3 << 20, 'x'));  // more than a socket holds at once
  EXPECT_EQ(r.error, "partial");
  EXPECT_EQ(pool.Run("hello").text, "echo hello");
}

TEST(WorkerPool, AWorkerServesOneDocumentAfterAnother) {
  WorkerPool pool(kSmall, Task);
  const std::string first = pool.Run("pid").text;
  EXPECT_NE(first, std::to_string(getpid()));
  EXPECT_EQ(pool.Run("pid").text, first);
  EXPECT_EQ(pool.Run("pid").text, first);
}

TEST(WorkerPool, EachDocumentHasTheWholeTimeBudget) {
  // After a document that used CPU time, the next one may still use the whole budget: the limit
  // counts from what the worker has used so far, not from its start.
  // The budget is far above the 2 s of CPU time burnt, so that a loaded machine, where those 2 s
  // take much longer on the clock, still finishes the document within it.
  WorkerPool pool({std::chrono::seconds(60), 256}, Task);
  const std::string worker = pool.Run("pid").text;
  EXPECT_EQ(pool.Run("burn").error, "");
  const TextResult left = pool.Run("cpu_left");
  EXPECT_EQ(pool.Run("pid").text, worker);  // the same worker throughout
  // A limit counted from the worker's start would leave about 58 s after 2 s of CPU time.
  EXPECT_GE(std::stol(left.text), 59500);
  EXPECT_LE(std::stol(left.text), 61500);  // and a limit there is
}

struct HostileCase {
  const char* name;
  const char* request;
  Budget budget;
  const char* error;
};

class WorkerPoolHostileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(WorkerPoolHostileTest, IsStoppedAndTheNextDocumentGetsAFreshWorker) {
  WorkerPool pool(GetParam().budget, Task);
  const std::string before = pool.Run("pid").text;
  TextResult r = pool.Run(GetParam().request);
  EXPECT_EQ(r.error, GetParam().error);
  EXPECT_EQ(r.text, "");
  const TextResult next = pool.Run("pid");
  EXPECT_EQ(next.error, "");
  EXPECT_NE(next.text, before);
  EXPECT_EQ(pool.Run("recall").text, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorkerPoolHostileTest,
    ::testing::Values(
        HostileCase{"loop", "loop", kSmall, "extraction stopped: time limit 2 s"},
        // No CPU time used: only the wall-clock deadline can end it.
        HostileCase{"sleep", "sleep", {std::chrono::seconds(1), 256}, "extraction stopped: time limit 1 s"},
        HostileCase{"allocate", "allocate", kSmall, "extraction stopped: memory limit 256 MiB"},
        HostileCase{"crash", "crash", kSmall, "extraction stopped: worker killed by signal 11"},
        HostileCase{"exit", "exit", kSmall, "extraction stopped: worker exited with status 3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WorkerPool, AFailedDocumentLeavesNothingForTheNext) {
  WorkerPool pool(kSmall, Task);
  EXPECT_EQ(pool.Run("taint").error, "failed after tainting");
  EXPECT_EQ(pool.Run("recall").text, "");
}

TEST(WorkerPool, AWorkerThatHoldsMuchMemoryIsReplaced) {
  WorkerPool pool(kSmall, Task);
  const std::string first = pool.Run("pid").text;
  EXPECT_EQ(pool.Run("hold").error, "");
  EXPECT_NE(pool.Run("pid").text, first);
}

bool IsZombie(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

TEST(WorkerPool, AWorkerThatDiedWhileIdleIsReplacedUnnoticed) {
  WorkerPool pool(kSmall, Task);
  const std::string first = pool.Run("pid").text;
  ASSERT_EQ(::kill(std::stoi(first), SIGKILL), 0);
  while (!IsZombie(first)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const TextResult next = pool.Run("pid");
  EXPECT_EQ(next.error, "");
  EXPECT_NE(next.text, first);
}

TEST(WorkerPool, SeveralThreadsGetWorkersOfTheirOwnAtOnce) {
  // Every document waits for 1 s: one after the other would take 8 s, past the deadline of each.
  WorkerPool pool({std::chrono::seconds(5), 256}, Task);
  std::vector<std::jthread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (pool.Run("sleep1").text == "slept") ++ok;
    });
  }
  threads.clear();
  EXPECT_EQ(ok.load(), 8);
}

}  // namespace
}  // namespace quorvel::extract::isolate
