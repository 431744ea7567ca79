#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace quorvel::platform {
namespace {

// Owns the posix_spawn attribute objects for one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  int Prepare(const ChildSpec& spec) {
    for (auto [fd, stream] : {std::pair{0, &spec.in}, std::pair{1, &spec.out}, std::pair{2, &spec.err}}) {
      if (int rc = AddStream(fd, *stream)) return rc;
    }
    if (!spec.working_folder.empty()) {
      if (int rc = posix_spawn_file_actions_addchdir_np(&actions_, spec.working_folder.c_str())) return rc;
    }
    // Descriptors a library opened without O_CLOEXEC must not reach the child either.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) return rc;

    // The child leads a new process group (so a kill reaches its own children too), starts with
    // no blocked signal and with every signal at its default action: an ignored SIGPIPE would
    // otherwise be inherited across exec.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    if (int rc = posix_spawnattr_setpgroup(&attr_, 0)) return rc;
    if (int rc = posix_spawnattr_setsigmask(&attr_, &none)) return rc;
    if (int rc = posix_spawnattr_setsigdefault(&attr_, &all)) return rc;
    return posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                POSIX_SPAWN_SETSIGDEF);
  }

  int Spawn(const std::vector<std::string>& argv, pid_t* pid) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return posix_spawn(pid, args[0], &actions_, &attr_, args.data(), environ);
  }

 private:
  int AddStream(int fd, const StdStream& s) {
    switch (s.kind) {
      case StdStream::Kind::kInherit:
        return 0;
      case StdStream::Kind::kNull:
        return posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
      case StdStream::Kind::kAppendFile: {
        int flags = fd == 0 ? O_RDONLY : (O_WRONLY | O_CREAT | O_APPEND);
        return posix_spawn_file_actions_addopen(&actions_, fd, s.path.c_str(), flags, 0644);
      }
    }
    return EINVAL;
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

Expected<pid_t> SpawnChild(const ChildSpec& spec) {
  if (spec.argv.empty() || spec.argv[0].empty()) return Fail("start: no program given");
  SpawnSetup setup;
  pid_t pid = -1;
  int rc = setup.Prepare(spec);
  if (rc == 0) rc = setup.Spawn(spec.argv, &pid);
  if (rc != 0) return Fail("start " + spec.argv[0] + ": " + std::strerror(rc));
  return pid;
}

// True when /proc shows the process as ended and waiting to be reaped ("Z") or being removed
// ("X"). The state follows the command name, which may itself hold ")" and blanks.
bool HasEnded(int pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  char stat[512];
  const ssize_t n = ::read(fd, stat, sizeof stat - 1);
  ::close(fd);
  if (n <= 0) return false;
  const std::string_view text(stat, static_cast<std::size_t>(n));
  const std::size_t close = text.rfind(')');
  if (close == std::string_view::npos || close + 2 >= text.size()) return false;
  return text[close + 2] == 'Z' || text[close + 2] == 'X';
}

int StatusOf(const siginfo_t& info) {
  return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

}  // namespace

bool ProcessExists(int pid) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  return !HasEnded(pid);
}

void IgnoreSigpipe() {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGPIPE, &sa, nullptr);
}

Expected<std::shared_ptr<ChildProcess>> ChildProcess::Start(const ChildSpec& spec) {
  auto pid = SpawnChild(spec);
  if (!pid) return tl::unexpected(pid.error());
  return std::shared_ptr<ChildProcess>(new ChildProcess(*pid));
}

ChildProcess::~ChildProcess() {
  std::unique_lock reap(reap_mu_);
  if (!reaped_) ::waitpid(pid_, nullptr, WNOHANG);
}

bool ChildProcess::WaitExited(bool block) {
  std::shared_lock reap(reap_mu_);
  {
    std::lock_guard lk(mu_);
    if (ended_) return true;
  }
  siginfo_t info{};
  int rc;
  do {
    rc = ::waitid(P_PID, pid_, &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
  } while (rc != 0 && errno == EINTR);
  std::lock_guard lk(mu_);
  if (rc != 0) {
    // Not our child any more (reaped elsewhere): treat it as ended, with no status, and never
    // signal its id again.
    ended_ = true;
    reaped_ = true;
    return true;
  }
  if (info.si_pid == 0) return false;  // still running
  ended_ = true;
  status_ = StatusOf(info);
  return true;
}

void ChildProcess::ReapLocked() {
  std::lock_guard lk(mu_);
  if (reaped_) return;
  int rc;
  do {
    rc = ::waitpid(pid_, nullptr, 0);
  } while (rc < 0 && errno == EINTR);
  reaped_ = true;
}

bool ChildProcess::Running() { return !WaitExited(false); }

std::optional<int> ChildProcess::Wait() {
  WaitExited(true);
  std::unique_lock reap(reap_mu_);
  ReapLocked();
  std::lock_guard lk(mu_);
  return status_;
}

void ChildProcess::Kill() {
  {
    std::shared_lock reap(reap_mu_);
    std::lock_guard lk(mu_);
    if (reaped_) return;
    ::kill(-pid_, SIGKILL);  // the whole group, also when the child itself has already ended
    ::kill(pid_, SIGKILL);   // and the child, should it have left its group
  }
  Wait();
}

Expected<void> SpawnDetached(const std::vector<std::string>& argv, const std::string& working_folder) {
  ChildSpec spec;
  spec.argv = argv;
  spec.working_folder = working_folder;
  spec.in = StdStream::Null();
  return SpawnDetached(spec);
}

Expected<void> SpawnDetached(const ChildSpec& spec) {
  auto pid = SpawnChild(spec);
  if (!pid) return tl::unexpected(pid.error());
  std::thread([p = *pid] {
    while (::waitpid(p, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace quorvel::platform
