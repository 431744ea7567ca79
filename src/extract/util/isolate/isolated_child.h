#pragma once
// Runs untrusted parsing in a forked child process under memory and CPU limits, with a
// wall-clock deadline, and reads what it writes to a pipe. A child that crashes, loops or runs out
// of memory cannot harm the parent, which may have other threads: the child does no more than
// set its limits, run the work and _exit.
//
// Used by the CHM reader for its library, and by gleand and vellumd to bound each document's
// whole extraction (RunBounded).
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "extract/util/text_result.h"
#include "util/base/error.h"

namespace quorvel::extract::isolate {

struct ChildLimits {
  std::size_t memory_bytes = std::size_t{1} << 30;  // address space beyond the parent's at fork
  int cpu_seconds = 30;
  std::chrono::milliseconds wall{60000};
};

// The child's work: writes its results to fd; runs in the child only.
using ChildWork = void (*)(int fd, const void* context);

// How a finished child ended.
struct ChildEnd {
  bool exited = false;       // exit_status is meaningful
  int exit_status = 0;
  int signal = 0;            // the signal that ended it, 0 when it exited
  bool killed = false;       // Finish had to kill it (still running, e.g. past its deadline)
  bool out_of_memory = false;  // an allocation of the C++ runtime failed in the child
  std::size_t memory_growth = 0;  // peak resident bytes beyond what it shared at fork
};

class IsolatedChild {
 public:
  enum class Read { kOk, kEnd, kTimeout };

  // Forks a child that runs work(fd, context) and exits; context must stay valid until then.
  static Expected<IsolatedChild> Start(const ChildLimits& limits, ChildWork work, const void* context);

  IsolatedChild(IsolatedChild&& other) noexcept;
  IsolatedChild& operator=(IsolatedChild&&) = delete;
  ~IsolatedChild();

  // Reads exactly n bytes, waiting no later than the deadline; kEnd when the child's output ends
  // first.
  Read ReadExact(void* buf, std::size_t n);

  // Kills the child if it still runs, reaps it, and tells how it ended ("exited with status 0",
  // "killed by signal 24").
  std::string Finish();

  // How the child ended; meaningful after Finish.
  const ChildEnd& end() const { return end_; }

 private:
  IsolatedChild(pid_t pid, int fd, std::chrono::steady_clock::time_point deadline, int* oom_flag,
                std::size_t rss_at_fork)
      : pid_(pid), fd_(fd), deadline_(deadline), oom_flag_(oom_flag), rss_at_fork_(rss_at_fork) {}
  pid_t pid_ = -1;
  int fd_ = -1;
  std::chrono::steady_clock::time_point deadline_;
  int* oom_flag_ = nullptr;  // a page shared with the child: set when its allocations fail
  std::size_t rss_at_fork_ = 0;
  ChildEnd end_;
};

// A document's extraction budget: wall-clock time (also its CPU time) and memory.
struct Budget {
  std::chrono::seconds time{60};
  std::size_t memory_mib = 1024;
};

// A budget from a command line's numbers (seconds, MiB); values below 1 are taken as 1, since a
// budget of nothing would fail every document.
inline Budget BudgetOf(std::int64_t seconds, std::int64_t mib) {
  Budget budget;
  budget.time = std::chrono::seconds(seconds < 1 ? 1 : seconds);
  budget.memory_mib = static_cast<std::size_t>(mib < 1 ? 1 : mib);
  return budget;
}

inline constexpr const char* kStoppedTimeLimit = "extraction stopped: time limit ";      // + "60 s"
inline constexpr const char* kStoppedMemoryLimit = "extraction stopped: memory limit ";  // + "1024 MiB"
inline constexpr const char* kStoppedWorker = "extraction stopped: worker ";  // + how it ended
inline constexpr const char* kWorkerNotStarted = "extraction worker not started: ";

// The error texts of a budget's limits: "extraction stopped: time limit 60 s" and
// "extraction stopped: memory limit 1024 MiB".
std::string TimeLimitError(const Budget& budget);
std::string MemoryLimitError(const Budget& budget);

// Runs work() in a worker process under the budget and returns its result. A worker that
// overruns is killed; its answer is an empty text with an error that names the limit. Safe to
// call from several threads at once: each call has its own worker.
TextResult RunBounded(const Budget& budget, const std::function<TextResult()>& work);

}  // namespace quorvel::extract::isolate
