#include "extract/util/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel::extract {

Expected<OpenedRegularFile> OpenRegularFile(const std::string& path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail("open " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const fs::UniqueFd refused(fd);
    return Fail("open " + path + ": not a regular file");
  }
  // Built in place: the descriptor has one owner from here on.
  return Expected<OpenedRegularFile>(tl::in_place, fd, static_cast<std::uint64_t>(st.st_size));
}

Expected<void> CheckOpens(const std::string& path) {
  const fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.ok()) return Fail("open " + path + ": " + std::strerror(errno));
  return {};
}

Expected<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path, std::size_t max_size) {
  auto file = OpenRegularFile(path);
  if (!file) return tl::unexpected(file.error());
  if (file->size > max_size) return Fail("open " + path + ": file too large");
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(file->size));
  std::size_t got = 0;
  while (got < buf.size()) {
    ssize_t n = ::read(file->fd.get(), buf.data() + got, buf.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a file that shrank while being read gives what was there
    got += static_cast<std::size_t>(n);
  }
  buf.resize(got);
  return buf;
}

}  // namespace quorvel::extract
