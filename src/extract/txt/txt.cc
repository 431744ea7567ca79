#include "extract/txt/txt.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorvel::extract::txt {

TextResult ConvertText(const std::string& path) {
  // O_NONBLOCK: a FIFO opened here gives its current bytes instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw ExtractFailure("open " + path + ": " + std::strerror(errno));

  // Stopping once the text is longer than the limit keeps exactly one byte beyond it.
  constexpr std::size_t kKeep = kTextLimit + 1;
  TextResult result;
  char buf[64 * 1024];
  while (result.text.size() < kKeep) {
    const std::size_t want = std::min(sizeof buf, kKeep - result.text.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return result;
}

}  // namespace quorvel::extract::txt
