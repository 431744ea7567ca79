#include "port_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace quorvel::gleand {
namespace {

// Read from /proc rather than with umask(), which would change it for every thread meanwhile.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

tl::unexpected<Error> SysFail(const std::string& what, const std::string& path) {
  return Fail(what + " " + path + ": " + std::strerror(errno));
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Expected<void> WritePortFile(const std::string& path, int port) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = folder + (folder.back() == '/' ? "" : "/") + "." + base + ".XXXXXX";

  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return SysFail("create", temp);
  bool written = WriteAll(fd, std::to_string(port)) && ::fchmod(fd, 0666 & ~CurrentUmask()) == 0;
  int saved_errno = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    saved_errno = errno;
  }
  if (!written) {
    errno = saved_errno;
    auto failure = SysFail("write", temp);
    ::unlink(temp.c_str());
    return failure;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    auto failure = SysFail("rename", path);
    ::unlink(temp.c_str());
    return failure;
  }
  return {};
}

}  // namespace quorvel::gleand
