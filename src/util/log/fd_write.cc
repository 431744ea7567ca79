/*
 * Loops over write(2) until a whole buffer is out, and sends the failure report through that same
 * loop.
 */
#include "util/log/fd_write.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel::log::detail {

bool WriteAll(int fd, std::string_view data, std::string& error) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "short write";
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void ReportHookFailure(std::string_view error) {
  std::string line = "Failed to fire hook: ";
  line.append(error);
  line += '\n';
  std::string ignored;
  // The result is dropped: reporting a failed report would only call this function again.
  WriteAll(STDERR_FILENO, line, ignored);
}

}  // namespace quorvel::log::detail
