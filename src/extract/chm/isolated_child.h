#pragma once
// Runs untrusted parsing in a forked child process under memory and CPU limits, with a
// wall-clock deadline, and reads what it writes to a pipe. A child that crashes, loops or runs out
// of memory cannot harm the parent, which may have other threads: the child does no more than
// set its limits, run the work and _exit.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "util/base/error.h"

namespace quorvel::extract::chm {

struct ChildLimits {
  std::size_t memory_bytes = std::size_t{1} << 30;  // address space beyond the parent's at fork
  int cpu_seconds = 30;
  std::chrono::milliseconds wall{60000};
};

// The child's work: writes its results to fd; runs in the child only.
using ChildWork = void (*)(int fd, const void* context);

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

 private:
  IsolatedChild(pid_t pid, int fd, std::chrono::steady_clock::time_point deadline)
      : pid_(pid), fd_(fd), deadline_(deadline) {}
  pid_t pid_ = -1;
  int fd_ = -1;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace quorvel::extract::chm
