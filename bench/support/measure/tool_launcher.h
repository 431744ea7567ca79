#pragma once
// Reference command-line tools run beside our code, with their peak memory.
//
// A child's ru_maxrss starts from its parent's: Linux carries the old high-water mark over fork and
// exec, so a tool started straight from a benchmark that has grown would report the benchmark's
// size. The Launcher is a helper process forked at start-up, while the benchmark is still small,
// that starts the tools (or measures anything else in a fresh process) on request.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace quorvel::bench {

// Runs argv (the program looked up in PATH) with stdout and stderr sent to /dev/null and waits for
// it. Its peak resident size in kilobytes; -1 when it could not be started, did not exit normally
// or exited with 127.
long RunTool(const std::vector<std::string>& argv);

class Launcher {
 public:
  // Runs in the helper on each request's fields; its number is the answer.
  using Handler = std::function<long(const std::vector<std::string>& fields)>;

  Launcher() = default;
  ~Launcher();  // ends the helper
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // Forks the helper; call it first thing in main.
  void Start(Handler handler = RunTool);
  // The handler's answer for fields, -1 when the helper is not running.
  long Run(const std::vector<std::string>& fields);

 private:
  pid_t pid_ = -1;
  int to_helper_ = -1;
  int from_helper_ = -1;
};

// The process's launcher (started by whoever uses it first with Start).
Launcher& TheLauncher();

}  // namespace quorvel::bench
