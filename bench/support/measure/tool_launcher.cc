/*
 * Runs command-line tools and reports their peak memory through a helper process. Start forks the
 * helper, which loops in Serve: Run writes a request to one pipe, the helper passes the fields to
 * its handler, and the resulting number comes back on the other pipe. Start has to precede Run,
 * and the exchange is strictly one request, then one answer.
 */
#include "support/measure/tool_launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

extern char** environ;

namespace quorvel::bench {
namespace {

// A pipe may take fewer bytes than offered, so this loops until all are written.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Requests are a length and the fields, each ended by a NUL; answers are one long.
void Serve(int in, int out, const Launcher::Handler& handler) {
  for (;;) {
    std::uint32_t len = 0;
    if (!ReadAll(in, &len, sizeof len)) return;
    std::string message(len, '\0');
    if (!ReadAll(in, message.data(), len)) return;
    std::vector<std::string> fields;
    // The fields "ls" and "-l" arrive as 6 bytes: they start at 0 and 3, and at 6 the loop ends.
    for (std::size_t at = 0; at < message.size(); at += fields.back().size() + 1)
      fields.emplace_back(message.c_str() + at);
    const long answer = handler(fields);
    if (!WriteAll(out, &answer, sizeof answer)) return;
  }
}

}  // namespace

long RunTool(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this child, where getrusage(RUSAGE_CHILDREN) would report the largest
  // of all children waited for so far.
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return -1;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
  return usage.ru_maxrss;
}

Launcher::~Launcher() {
  // The pipes close before the wait, since the helper leaves Serve when its read meets end of
  // file.
  if (pid_ <= 0) return;
  ::close(to_helper_);
  ::close(from_helper_);
  ::waitpid(pid_, nullptr, 0);
}

void Launcher::Start(Handler handler) {
  if (pid_ > 0) return;
  int to_helper[2], from_helper[2];
  if (::pipe2(to_helper, O_CLOEXEC) != 0) return;
  if (::pipe2(from_helper, O_CLOEXEC) != 0) {
    ::close(to_helper[0]);
    ::close(to_helper[1]);
    return;
  }
  const pid_t pid = ::fork();
  // The helper must drop its copy of the write end, or its own read would never see end of file.
  if (pid == 0) {
    ::close(to_helper[1]);
    ::close(from_helper[0]);
    // Ending with _exit skips the exit handlers and unflushed stdio buffers copied from the
    // parent.
    Serve(to_helper[0], from_helper[1], handler);
    ::_exit(0);
  }
  ::close(to_helper[0]);
  ::close(from_helper[1]);
  if (pid < 0) {
    ::close(to_helper[1]);
    ::close(from_helper[0]);
    return;
  }
  pid_ = pid;
  to_helper_ = to_helper[1];
  from_helper_ = from_helper[0];
}

long Launcher::Run(const std::vector<std::string>& fields) {
  if (pid_ <= 0) return -1;
  std::string message;
  // Added as a char, the NUL counts as a byte; as a string literal it would add nothing.
  for (const auto& f : fields) message += f + '\0';
  const auto len = static_cast<std::uint32_t>(message.size());
  long answer = -1;
  if (!WriteAll(to_helper_, &len, sizeof len) || !WriteAll(to_helper_, message.data(), len) ||
      !ReadAll(from_helper_, &answer, sizeof answer))
    return -1;
  return answer;
}

Launcher& TheLauncher() {
  static Launcher launcher;
  return launcher;
}

}  // namespace quorvel::bench
