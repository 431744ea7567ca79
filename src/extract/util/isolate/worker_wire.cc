#include "extract/util/isolate/worker_wire.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <new>

namespace quorvel::extract::isolate::wire {
namespace {

// Set in the child only, so that its new-handler can tell the parent that an allocation failed
// before the failure unwinds or ends the child.
int* child_oom_flag = nullptr;

void NoteOutOfMemory() {
  if (child_oom_flag != nullptr) __atomic_store_n(child_oom_flag, 1, __ATOMIC_RELAXED);
  throw std::bad_alloc();
}

}  // namespace

ProcessSizes CurrentSizes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return {pages * page, resident * page};
}

void PrepareChild(int* oom_flag) {
  // A parent that is killed takes its children along (the thread that forks them lives as long
  // as the parent needs them, so its end is the process's end).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU, SIGPIPE, SIGTERM}) signal(sig, SIG_DFL);
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  child_oom_flag = oom_flag;
  std::set_new_handler(NoteOutOfMemory);
}

bool WriteAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == ENOTSOCK) w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

IsolatedChild::Read ReadExact(int fd, void* buf, std::size_t n, std::chrono::steady_clock::time_point deadline) {
  auto* out = static_cast<char*>(buf);
  std::size_t got = 0;
  while (got < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return IsolatedChild::Read::kTimeout;
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) return IsolatedChild::Read::kEnd;
    if (ready <= 0) continue;
    ssize_t r = read(fd, out + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return IsolatedChild::Read::kEnd;
    got += static_cast<std::size_t>(r);
  }
  return IsolatedChild::Read::kOk;
}

bool WriteAnswer(int fd, const TextResult& result, std::uint64_t peak_resident, std::uint64_t resident) {
  const FrameHead head{result.text.size(), result.error.size(), peak_resident, resident};
  return WriteAll(fd, &head, sizeof head) &&
         WriteAll(fd, result.text.data(), result.text.size()) &&
         WriteAll(fd, result.error.data(), result.error.size());
}

std::string Stopped(const ChildEnd& end, bool past_deadline, const Budget& budget, const std::string& how) {
  // Past the deadline, or the CPU limit's signals (SIGXCPU at the soft limit, SIGKILL at the hard).
  if (past_deadline || end.signal == SIGXCPU || (end.signal == SIGKILL && !end.killed)) return TimeLimitError(budget);
  if (end.out_of_memory) return MemoryLimitError(budget);
  // Allocators that abort instead of failing into the C++ runtime (C libraries' wrappers,
  // sanitizer allocators) leave only a worker that grew a good part of the way to its limit.
  if (end.memory_growth >= (budget.memory_mib << 20) / 4) return MemoryLimitError(budget);
  return kStoppedWorker + how;
}

std::string DescribeEnd(int status, ChildEnd& end) {
  if (WIFEXITED(status)) {
    end.exited = true;
    end.exit_status = WEXITSTATUS(status);
    return "exited with status " + std::to_string(end.exit_status);
  }
  if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
    return "killed by signal " + std::to_string(end.signal);
  }
  return "ended";
}

}  // namespace quorvel::extract::isolate::wire
