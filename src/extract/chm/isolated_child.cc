/*
 * Forks a child that works under resource limits and writes to a pipe, while the parent reads the
 * other end against a single deadline. Start hands the pid and the read end to the returned
 * object, which owns both from then on. ReadExact collects the bytes, and Finish closes the pipe
 * and reaps the child. The destructor calls Finish too, so -1 in a field marks what is already
 * released or moved away.
 */
#include "extract/chm/isolated_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace quorvel::extract::chm {
namespace {

// The process's current address-space size, so the child's limit can be set above it (sanitizer
// builds reserve terabytes of shadow memory).
std::size_t CurrentAddressSpace() {
  // The first field of statm is the total program size, counted in pages.
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Runs in the child between fork and the work: only async-signal-safe calls.
[[noreturn]] void ChildMain(int read_fd, int write_fd, rlim_t address_space, const ChildLimits& limits,
                            ChildWork work, const void* context) {
  // If the child kept its copy of the read end, its writes would not fail once the parent had
  // closed the pipe.
  close(read_fd);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU, SIGPIPE, SIGTERM}) {
    signal(sig, SIG_DFL);  // die plainly, leaving no crash reports of the parent's handlers
  }
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  rlimit as{address_space, address_space};
  setrlimit(RLIMIT_AS, &as);
  rlim_t cpu = static_cast<rlim_t>(limits.cpu_seconds);
  // The soft limit raises SIGXCPU and the hard one, a second later, SIGKILL: 30 and 31 seconds by
  // default.
  rlimit cpu_limit{cpu, cpu + 1};
  setrlimit(RLIMIT_CPU, &cpu_limit);
  work(write_fd, context);
  // Unlike exit, this neither runs the exit handlers nor flushes the stdio buffers inherited from
  // the parent.
  _exit(0);
}

}  // namespace

Expected<IsolatedChild> IsolatedChild::Start(const ChildLimits& limits, ChildWork work, const void* context) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
  // Worked out before the fork because reading a stream is not async-signal-safe. A parent of 2
  // GiB with the default limit gives the child 3 GiB.
  rlim_t address_space = static_cast<rlim_t>(CurrentAddressSpace() + limits.memory_bytes);
  auto deadline = std::chrono::steady_clock::now() + limits.wall;
  pid_t pid = fork();
  if (pid < 0) {
    // Saved first, since close may overwrite errno.
    int err = errno;
    close(fds[0]);
    close(fds[1]);
    return Fail(std::string("fork: ") + std::strerror(err));
  }
  if (pid == 0) ChildMain(fds[0], fds[1], address_space, limits, work, context);
  // While the parent held a write end, read would not report the end of output after the child
  // died.
  close(fds[1]);
  return IsolatedChild(pid, fds[0], deadline);
}

IsolatedChild::IsolatedChild(IsolatedChild&& other) noexcept
    : pid_(other.pid_), fd_(other.fd_), deadline_(other.deadline_) {
  // The moved-from object's destructor must find nothing to close or kill.
  other.pid_ = -1;
  other.fd_ = -1;
}

IsolatedChild::~IsolatedChild() { Finish(); }

IsolatedChild::Read IsolatedChild::ReadExact(void* buf, std::size_t n) {
  auto* out = static_cast<char*>(buf);
  std::size_t got = 0;
  while (got < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Read::kTimeout;
    pollfd p{fd_, POLLIN, 0};
    // Waits at most a second at a time, which keeps the value within int; the loop then checks the
    // deadline again.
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
  // Asked without blocking first, so a child that ended by itself reports its own status and gets
  // no signal.
  pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == 0) {
    kill(pid_, SIGKILL);
    while ((done = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  if (done < 0) return "ended (not reaped)";
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

}  // namespace quorvel::extract::chm
