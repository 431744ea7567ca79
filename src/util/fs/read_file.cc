/*
 * Reads a small regular file whole, keeping three outcomes apart: content, nothing there, and
 * failure. An empty file gives an empty string, not none.
 */
#include "util/fs/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/fs/messages.h"
#include "util/fs/sys_error.h"
#include "util/fs/unique_fd.h"

namespace quorvel::fs {

Expected<std::optional<std::string>> ReadSmallFile(const std::string& path, std::size_t max_bytes, Links links) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused just below.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::kNoFollow ? O_NOFOLLOW : 0);
  UniqueFd f(::open(path.c_str(), flags));
  if (!f.ok()) {
    // With links followed, a link whose target is missing also ends here and reads as none.
    if (errno == ENOENT) return std::optional<std::string>();
    return SysFail("open", path, errno);
  }
  struct stat st {};
  if (::fstat(f.get(), &st) != 0) return SysFail("stat", path, errno);
  if (!S_ISREG(st.st_mode)) return PathFail("read", path, msg::kNotRegular);
  std::string bytes;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(f.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SysFail("read", path, errno);
    if (n == 0) return std::optional<std::string>(std::move(bytes));
    // Counts the bytes really read instead of relying on st_size, since the file may grow
    // meanwhile. Exactly max_bytes still passes; the check comes before the append, so bytes never
    // exceeds the limit.
    if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) return PathFail("read", path, msg::kTooLarge);
    bytes.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace quorvel::fs
