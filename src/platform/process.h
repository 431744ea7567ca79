#pragma once
// Child processes on Linux: posix_spawn with an argv array (no shell, so no quoting), the child in
// a process group of its own so that a kill reaches everything it started, and default signal
// handling restored in the child.
//
// Descriptors: every descriptor this project opens is close-on-exec (O_CLOEXEC, SOCK_CLOEXEC,
// "e" in fopen modes); a spawned child also closes every descriptor above 2 before exec, so one
// that a library opened without the flag does not leak into it either.
//
// Reaping: a child is reaped only through its own handle (or by SpawnDetached's reaper); nothing
// in the process may call waitpid(-1), or the exit status of a handle's child is lost.
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/base/error.h"

namespace quorvel::platform {

// True when a process with this id is running: one we may not signal (EPERM) runs too, one that
// has ended but is not reaped yet (a zombie, which kill(pid, 0) still finds) does not. Ids <= 0
// name process groups, not processes, and give false.
bool ProcessExists(int pid);

// Ignores SIGPIPE for the whole process, so that a write to a closed socket or pipe fails with
// EPIPE instead of ending the program. Safe to call more than once.
void IgnoreSigpipe();

// Where one of the child's standard streams goes.
struct StdStream {
  enum class Kind { kInherit, kNull, kAppendFile };
  Kind kind = Kind::kInherit;
  // kAppendFile only: output is written at the file's end (created 0644 when missing);
  // standard input reads the file from its start.
  std::string path;

  static StdStream Inherit() { return {}; }
  static StdStream Null() { return {Kind::kNull, {}}; }
  static StdStream AppendTo(std::string file) { return {Kind::kAppendFile, std::move(file)}; }
};

struct ChildSpec {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::string working_folder;     // empty: the caller's
  StdStream in = StdStream::Inherit();
  StdStream out = StdStream::Inherit();
  StdStream err = StdStream::Inherit();
};

// One started child. Every method may be called from any thread.
class ChildProcess {
 public:
  static Expected<std::shared_ptr<ChildProcess>> Start(const ChildSpec& spec);

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Reaps the child when it has ended; a child still running is left running.
  ~ChildProcess();

  int Pid() const { return pid_; }

  // False once the child has ended. The ended child is kept as a zombie (not reaped) so that its
  // id, which is also its group's id, cannot be reused before Kill or Wait.
  bool Running();

  // SIGKILL to the child's whole process group, then reaps the child. Does nothing once the
  // child has been reaped; safe to call any number of times.
  void Kill();

  // Waits for the child to end and reaps it. Gives the exit status, or 128 + the signal number
  // when a signal ended it; none when the child could not be waited for.
  std::optional<int> Wait();

 private:
  explicit ChildProcess(int pid) : pid_(pid) {}
  bool WaitExited(bool block);  // observes the end without reaping; true once ended
  void ReapLocked();

  const int pid_;
  // Reaping takes reap_mu_ exclusively; looking at or signalling the child takes it shared, so
  // the handle never acts on an id that has been reaped (and may have been handed out again).
  std::shared_mutex reap_mu_;
  std::mutex mu_;  // taken after reap_mu_; guards the fields below; no blocking wait under it
  bool ended_ = false;
  bool reaped_ = false;
  std::optional<int> status_;
};

// Starts a program and does not wait for it (standard input from /dev/null, output and errors
// inherited); a background thread reaps it when it ends, so it never stays a zombie.
Expected<void> SpawnDetached(const std::vector<std::string>& argv, const std::string& working_folder);
// The same with the standard streams that spec names.
Expected<void> SpawnDetached(const ChildSpec& spec);

}  // namespace quorvel::platform
