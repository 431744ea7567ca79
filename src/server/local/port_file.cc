#include "server/local/port_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace quorvel::server::local {
namespace {

// Read from /proc rather than with umask(), which would change it for every thread meanwhile.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

tl::unexpected<Error> SysFail(const std::string& what, const std::string& path, int err) {
  return Fail(what + " " + path + ": " + std::strerror(err));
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
  if (path.empty()) return Fail("write port file: empty path");
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = (folder.empty() ? "" : folder) + "/." + base + ".XXXXXX";

  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return SysFail("create", temp, errno);
  bool written = WriteAll(fd, std::to_string(port)) && ::fchmod(fd, 0666 & ~CurrentUmask()) == 0;
  int err = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written) {
    ::unlink(temp.c_str());
    return SysFail("write", temp, err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    return SysFail("rename", path, err);
  }
  return {};
}

}  // namespace quorvel::server::local
