#include "extract/util/isolate/isolated_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

namespace quorvel::extract::isolate {
namespace {

// The process's current address-space and resident sizes, so the child's limit can be set above
// them (sanitizer builds reserve terabytes of shadow memory).
struct Sizes {
  std::size_t address_space = 0;
  std::size_t resident = 0;
};

Sizes CurrentSizes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return {pages * page, resident * page};
}

// Set in the child only (the one work it runs), so that its new-handler can tell the parent that
// an allocation failed before the failure unwinds or ends the child.
int* child_oom_flag = nullptr;

void NoteOutOfMemory() {
  if (child_oom_flag != nullptr) __atomic_store_n(child_oom_flag, 1, __ATOMIC_RELAXED);
  throw std::bad_alloc();
}

// Runs in the child between fork and the work: only async-signal-safe calls.
[[noreturn]] void ChildMain(int read_fd, int write_fd, rlim_t address_space, const ChildLimits& limits,
                            int* oom_flag, pid_t parent, ChildWork work, const void* context) {
  close(read_fd);
  // A parent that is killed takes its children along (the forking thread waits for them, so its
  // end is the process's end).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU, SIGPIPE, SIGTERM}) {
    signal(sig, SIG_DFL);  // die plainly, leaving no crash reports of the parent's handlers
  }
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  rlimit as{address_space, address_space};
  setrlimit(RLIMIT_AS, &as);
  rlim_t cpu = static_cast<rlim_t>(limits.cpu_seconds);
  rlimit cpu_limit{cpu, cpu + 1};
  setrlimit(RLIMIT_CPU, &cpu_limit);
  child_oom_flag = oom_flag;
  std::set_new_handler(NoteOutOfMemory);
  work(write_fd, context);
  _exit(0);
}

}  // namespace

Expected<IsolatedChild> IsolatedChild::Start(const ChildLimits& limits, ChildWork work, const void* context) {
  void* page = mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return Fail(std::string("mmap: ") + std::strerror(errno));
  auto* oom_flag = static_cast<int*>(page);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    int err = errno;
    munmap(page, sizeof(int));
    return Fail(std::string("pipe: ") + std::strerror(err));
  }
  const Sizes now = CurrentSizes();
  rlim_t address_space = static_cast<rlim_t>(now.address_space + limits.memory_bytes);
  auto deadline = std::chrono::steady_clock::now() + limits.wall;
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    int err = errno;
    close(fds[0]);
    close(fds[1]);
    munmap(page, sizeof(int));
    return Fail(std::string("fork: ") + std::strerror(err));
  }
  if (pid == 0) ChildMain(fds[0], fds[1], address_space, limits, oom_flag, parent, work, context);
  close(fds[1]);
  return IsolatedChild(pid, fds[0], deadline, oom_flag, now.resident);
}

IsolatedChild::IsolatedChild(IsolatedChild&& other) noexcept
    : pid_(other.pid_),
      fd_(other.fd_),
      deadline_(other.deadline_),
      oom_flag_(other.oom_flag_),
      rss_at_fork_(other.rss_at_fork_),
      end_(other.end_) {
  other.pid_ = -1;
  other.fd_ = -1;
  other.oom_flag_ = nullptr;
}

IsolatedChild::~IsolatedChild() {
  Finish();
  if (oom_flag_ != nullptr) munmap(oom_flag_, sizeof(int));
}

IsolatedChild::Read IsolatedChild::ReadExact(void* buf, std::size_t n) {
  auto* out = static_cast<char*>(buf);
  std::size_t got = 0;
  while (got < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Read::kTimeout;
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) return Read::kEnd;
    if (ready <= 0) continue;
    ssize_t r = read(fd_, out + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return Read::kEnd;
    got += static_cast<std::size_t>(r);
  }
  return Read::kOk;
}

std::string IsolatedChild::Finish() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (pid_ <= 0) return "";
  // A child that already exited stays a zombie until reaped, so its pid cannot be reused yet.
  int status = 0;
  rusage usage{};
  pid_t done = wait4(pid_, &status, WNOHANG, &usage);
  if (done == 0) {
    kill(pid_, SIGKILL);
    end_.killed = true;
    while ((done = wait4(pid_, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  if (oom_flag_ != nullptr) end_.out_of_memory = __atomic_load_n(oom_flag_, __ATOMIC_RELAXED) != 0;
  if (done < 0) return "ended (not reaped)";
  const std::size_t peak = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
  end_.memory_growth = peak > rss_at_fork_ ? peak - rss_at_fork_ : 0;
  if (WIFEXITED(status)) {
    end_.exited = true;
    end_.exit_status = WEXITSTATUS(status);
    return "exited with status " + std::to_string(end_.exit_status);
  }
  if (WIFSIGNALED(status)) {
    end_.signal = WTERMSIG(status);
    return "killed by signal " + std::to_string(end_.signal);
  }
  return "ended";
}

std::string TimeLimitError(const Budget& budget) {
  return kStoppedTimeLimit + std::to_string(budget.time.count()) + " s";
}

std::string MemoryLimitError(const Budget& budget) {
  return kStoppedMemoryLimit + std::to_string(budget.memory_mib) + " MiB";
}

namespace {

// The worker's answer on the pipe: the two sizes, then the text and the error.
struct FrameHead {
  std::uint64_t text_size = 0;
  std::uint64_t error_size = 0;
};

// Far more than any answer (the text limit is about a megabyte): a larger size is a broken frame.
constexpr std::uint64_t kMaxFramePart = std::uint64_t{256} << 20;

bool WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void RunWork(int fd, const void* context) {
  const auto& work = *static_cast<const std::function<TextResult()>*>(context);
  TextResult result;
  try {
    result = work();
  } catch (const std::exception& e) {
    result = {"", e.what()};
  } catch (...) {
    result = {"", "unknown failure"};
  }
  FrameHead head{result.text.size(), result.error.size()};
  if (WriteAll(fd, reinterpret_cast<const char*>(&head), sizeof head) &&
      WriteAll(fd, result.text.data(), result.text.size())) {
    WriteAll(fd, result.error.data(), result.error.size());
  }
}

// Whether a worker that ended without its answer was stopped by the budget, and which limit.
std::string Stopped(const ChildEnd& end, bool past_deadline, const Budget& budget, const std::string& how) {
  // Past the deadline, or the CPU limit's signals (SIGXCPU at the soft limit, SIGKILL at the hard).
  if (past_deadline || end.signal == SIGXCPU || (end.signal == SIGKILL && !end.killed)) return TimeLimitError(budget);
  if (end.out_of_memory) return MemoryLimitError(budget);
  // Allocators that abort instead of failing into the C++ runtime (C libraries' wrappers,
  // sanitizer allocators) leave only a worker that grew a good part of the way to its limit.
  if (end.memory_growth >= (budget.memory_mib << 20) / 4) return MemoryLimitError(budget);
  return kStoppedWorker + how;
}

}  // namespace

TextResult RunBounded(const Budget& budget, const std::function<TextResult()>& work) {
  ChildLimits limits;
  limits.memory_bytes = budget.memory_mib << 20;
  limits.cpu_seconds = static_cast<int>(budget.time.count() < 1 ? 1 : budget.time.count());
  limits.wall = std::chrono::duration_cast<std::chrono::milliseconds>(budget.time);
  auto child = IsolatedChild::Start(limits, RunWork, &work);
  if (!child) return {"", kWorkerNotStarted + child.error().text};

  FrameHead head;
  IsolatedChild::Read r = child->ReadExact(&head, sizeof head);
  TextResult result;
  if (r == IsolatedChild::Read::kOk) {
    if (head.text_size > kMaxFramePart || head.error_size > kMaxFramePart) {
      child->Finish();
      return {"", kStoppedWorker + std::string("sent a malformed answer")};
    }
    result.text.resize(head.text_size);
    result.error.resize(head.error_size);
    r = child->ReadExact(result.text.data(), result.text.size());
    if (r == IsolatedChild::Read::kOk) r = child->ReadExact(result.error.data(), result.error.size());
  }
  const std::string how = child->Finish();
  if (r != IsolatedChild::Read::kOk) {
    return {"", Stopped(child->end(), r == IsolatedChild::Read::kTimeout, budget, how)};
  }
  // The work caught its own failed allocation: it failed because of the budget.
  if (!result.error.empty() && child->end().out_of_memory) result.error = MemoryLimitError(budget);
  return result;
}

}  // namespace quorvel::extract::isolate
