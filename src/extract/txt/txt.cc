#include "extract/txt/txt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/fs/unique_fd.h"

namespace quorvel::extract::txt {

std::string ConvertText(const std::string& path) {
  // O_NONBLOCK: a FIFO opened here gives its current bytes instead of waiting for a writer.
  const fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.ok()) throw ExtractFailure("open " + path + ": " + std::strerror(errno));

  // Stopping once the text is longer than the limit keeps exactly one byte beyond it.
  constexpr std::size_t kKeep = kTextLimit + 1;
  std::string text;
  // Room for a regular file's bytes at once, so that the text is not copied as it grows.
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    text.reserve(std::min(static_cast<std::size_t>(st.st_size), kKeep));
  char buf[64 * 1024];
  while (text.size() < kKeep) {
    const std::size_t want = std::min(sizeof buf, kKeep - text.size());
    const ssize_t n = ::read(fd.get(), buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace quorvel::extract::txt
