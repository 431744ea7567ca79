// A document's extraction in a worker process under a time and memory budget: the worker that
// overruns is stopped and the answer names the limit; the caller goes on.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "extract/util/isolate/isolated_child.h"
#include "extract/convert/convert.h"
#include "support/scratch_dir.h"

namespace quorvel::extract {
namespace {

using isolate::Budget;
using isolate::RunBounded;
using testing::ScratchDir;
using testing::WriteText;

const Budget kSmall{std::chrono::seconds(2), 256};

TEST(RunBounded, ReturnsTheWorkersTextAndError) {
  TextResult r = RunBounded(kSmall, [] { return TextResult{std::string(3 << 20, 'x'), "partial"}; });
  EXPECT_EQ(r.text, std::string(3 << 20, 'x'));  // more than a pipe holds at once
  EXPECT_EQ(r.error, "partial");
}

TEST(RunBounded, AWorkerThatLoopsIsStoppedAtTheTimeLimit) {
  TextResult r = RunBounded(kSmall, [] {
    for (volatile unsigned i = 0;; i = i + 1) {
    }
    return TextResult{};
  });
  EXPECT_EQ(r.error, "extraction stopped: time limit 2 s");
  EXPECT_EQ(r.text, "");
}

TEST(RunBounded, AWorkerThatSleepsIsStoppedAtTheWallClock) {
  // No CPU time used: only the wall-clock deadline can end it.
  TextResult r = RunBounded({std::chrono::seconds(1), 256}, [] {
    std::this_thread::sleep_for(std::chrono::hours(1));
    return TextResult{};
  });
  EXPECT_EQ(r.error, "extraction stopped: time limit 1 s");
}

TEST(RunBounded, AWorkerThatAllocatesWithoutEndIsStoppedAtTheMemoryLimit) {
  TextResult r = RunBounded(kSmall, [] {
    std::vector<std::string> held;
    for (;;) held.emplace_back(std::size_t{16} << 20, 'm');  // touched, so resident too
    return TextResult{};
  });
  EXPECT_EQ(r.error, "extraction stopped: memory limit 256 MiB");
}

TEST(RunBounded, AWorkerThatCatchesItsFailedAllocationStillNamesTheLimit) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's allocator never fails into the C++ runtime: it reports and ends the
  // process itself, which the test above covers.
  GTEST_SKIP() << "allocation failures end the process under AddressSanitizer";
#endif
  TextResult r = RunBounded(kSmall, [] {
    try {
      std::string growing;
      for (;;) growing.append(std::size_t{1} << 20, 'm');
      return TextResult{growing.substr(0, 1), ""};
    } catch (const std::bad_alloc& e) {
      return TextResult{"", e.what()};
    }
  });
  EXPECT_EQ(r.error, "extraction stopped: memory limit 256 MiB");
}

TEST(RunBounded, AWorkerThatCrashesIsReportedAsSuch) {
  TextResult r = RunBounded(kSmall, [] {
    ::raise(SIGSEGV);
    return TextResult{};
  });
  EXPECT_EQ(r.error, "extraction stopped: worker killed by signal 11");
}

TEST(RunBounded, SeveralThreadsRunTheirOwnWorkersAtOnce) {
  // Every worker waits for 1 s: one after the other would take 8 s, past the deadline of each.
  std::vector<std::jthread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&ok, i] {
      TextResult r = RunBounded({std::chrono::seconds(5), 256}, [i] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return TextResult{std::to_string(i), ""};
      });
      if (r.error.empty() && r.text == std::to_string(i)) ++ok;
    });
  }
  threads.clear();
  EXPECT_EQ(ok.load(), 8);
}

TEST(BoundedText, ExtractsLikeGetText) {
  ScratchDir dir;
  WriteText(dir / "a.txt", "hello\nworld");
  convert::BoundedText extraction(kSmall);
  TextResult bounded = extraction.Get(dir / "a.txt");
  TextResult direct = convert::GetText(dir / "a.txt");
  EXPECT_EQ(bounded.error, "");
  EXPECT_EQ(bounded.text, direct.text);
  EXPECT_NE(bounded.text, "");

  TextResult missing = extraction.Get(dir / "missing.txt");
  EXPECT_EQ(missing.error, convert::GetText(dir / "missing.txt").error);
  EXPECT_NE(missing.error, "");
}

}  // namespace
}  // namespace quorvel::extract
