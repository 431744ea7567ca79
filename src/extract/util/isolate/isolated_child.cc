/*
 * Forks a child for one piece of work, caps its address space and CPU time, and reads its output
 * from a pipe until a deadline. Start makes the shared out-of-memory flag and the pipe before it
 * forks; ReadExact takes the output; Finish closes the pipe, reaps the child and fills in end_.
 * RunBounded uses them in that order: RunWork writes one framed answer in the child, and the
 * parent reads head, text and error, or builds an error from how the child ended.
 */
#include "extract/util/isolate/isolated_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "extract/util/isolate/worker_wire.h"

namespace quorvel::extract::isolate {
namespace {

// Runs in the child between fork and the work: only async-signal-safe calls.
[[noreturn]] void ChildMain(int read_fd, int write_fd, rlim_t address_space, const ChildLimits& limits,
                            int* oom_flag, pid_t parent, ChildWork work, const void* context) {
  close(read_fd);
  wire::PrepareChild(oom_flag);
  // Another parent id means the parent is already gone, so nobody is left to read the answer.
  if (getppid() != parent) _exit(1);
  rlimit as{address_space, address_space};
  setrlimit(RLIMIT_AS, &as);
  rlim_t cpu = static_cast<rlim_t>(limits.cpu_seconds);
  // Passing the soft limit raises SIGXCPU; the hard limit a second later kills a child that
  // survives it. 30 gives 30 and 31.
  rlimit cpu_limit{cpu, cpu + 1};
  setrlimit(RLIMIT_CPU, &cpu_limit);
  work(write_fd, context);
  // Unlike exit, this runs no static destructors and flushes no stdio buffers copied from the
  // parent.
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
  const wire::ProcessSizes now = wire::CurrentSizes();
  // RLIMIT_AS counts what the child inherits as well: with 2 GiB mapped at the fork and 1 GiB
  // allowed, the limit is 3 GiB.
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
  // While the parent held its own write end, the pipe would never report its end after the child
  // exits.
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
  // Comes before the munmap because it reads the flag in that page; after an earlier Finish or a
  // move it finds pid_ at -1 and returns at once.
  Finish();
  if (oom_flag_ != nullptr) munmap(oom_flag_, sizeof(int));
}

IsolatedChild::Read IsolatedChild::ReadExact(void* buf, std::size_t n) {
  return wire::ReadExact(fd_, buf, n, deadline_);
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
    // A child that has sent its full answer may not have reached _exit yet, so killed can be true
    // after a successful run.
    kill(pid_, SIGKILL);
    end_.killed = true;
    while ((done = wait4(pid_, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  if (oom_flag_ != nullptr) end_.out_of_memory = __atomic_load_n(oom_flag_, __ATOMIC_RELAXED) != 0;
  if (done < 0) return "ended (not reaped)";
  const std::size_t peak = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
  // A peak below the size at fork counts as no growth instead of wrapping around.
  end_.memory_growth = peak > rss_at_fork_ ? peak - rss_at_fork_ : 0;
  return wire::DescribeEnd(status, end_);
}

std::string TimeLimitError(const Budget& budget) {
  return kStoppedTimeLimit + std::to_string(budget.time.count()) + " s";
}

std::string MemoryLimitError(const Budget& budget) {
  return kStoppedMemoryLimit + std::to_string(budget.memory_mib) + " MiB";
}

namespace {

void RunWork(int fd, const void* context) {
  // The parent's pointer is valid here because fork gave the child a copy of the same memory.
  const auto& work = *static_cast<const std::function<TextResult()>*>(context);
  TextResult result;
  try {
    result = work();
  } catch (const std::exception& e) {
    // An exception leaving this function would unwind past the _exit in ChildMain into the child's
    // copy of the caller's stack.
    result = {"", e.what()};
  } catch (...) {
    result = {"", "unknown failure"};
  }
  wire::WriteAnswer(fd, result, 0, 0);
}

}  // namespace

TextResult RunBounded(const Budget& budget, const std::function<TextResult()>& work) {
  ChildLimits limits;
  limits.memory_bytes = budget.memory_mib << 20;
  limits.cpu_seconds = static_cast<int>(budget.time.count() < 1 ? 1 : budget.time.count());
  limits.wall = std::chrono::duration_cast<std::chrono::milliseconds>(budget.time);
  auto child = IsolatedChild::Start(limits, RunWork, &work);
  if (!child) return {"", kWorkerNotStarted + child.error().text};

  wire::FrameHead head;
  IsolatedChild::Read r = child->ReadExact(&head, sizeof head);
  TextResult result;
  if (r == IsolatedChild::Read::kOk) {
    // Checked before the resizes, since these sizes come from the child and decide how much the
    // parent allocates.
    if (head.text_size > wire::kMaxFramePart || head.error_size > wire::kMaxFramePart) {
      child->Finish();
      return {"", kStoppedWorker + std::string("sent a malformed answer")};
    }
    result.text.resize(head.text_size);
    result.error.resize(head.error_size);
    r = child->ReadExact(result.text.data(), result.text.size());
    if (r == IsolatedChild::Read::kOk) r = child->ReadExact(result.error.data(), result.error.size());
  }
  // Needed before end() is read below, on the failure path and for the out-of-memory check alike.
  const std::string how = child->Finish();
  if (r != IsolatedChild::Read::kOk) {
    return {"", wire::Stopped(child->end(), r == IsolatedChild::Read::kTimeout, budget, how)};
  }
  // The work caught its own failed allocation: it failed because of the budget.
  if (!result.error.empty() && child->end().out_of_memory) result.error = MemoryLimitError(budget);
  return result;
}

}  // namespace quorvel::extract::isolate
