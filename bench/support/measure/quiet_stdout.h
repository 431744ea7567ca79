#pragma once
// Servers write one request line per request on standard output: sent to /dev/null while a
// benchmark's clients run, so that its own report stays readable (the writes still happen).
#include <fcntl.h>
#include <unistd.h>

namespace quorvel::bench {

class QuietStdout {
 public:
  QuietStdout() : saved_(::dup(STDOUT_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ~QuietStdout() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;
};

}  // namespace quorvel::bench
