#include "util/fs/atomic_write.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "util/fs/sys_error.h"
#include "util/fs/write_all.h"

namespace quorvel::fs {
namespace {

// Read from /proc rather than with umask(), which would change it for every thread meanwhile.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

// The temporary file's name pattern: a hidden name beside path, for mkostemp.
std::string TempPattern(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "/." + base + ".XXXXXX";
}

}  // namespace

Expected<void> WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
  std::string temp = TempPattern(path);
  // mkostemp creates with O_EXCL: the temporary name is never a link to somewhere else.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return SysFail("create", temp, errno);
  int err = WriteAll(fd, bytes);
  bool written = err == 0 && ::fchmod(fd, mode & ~CurrentUmask()) == 0 && ::fsync(fd) == 0;
  if (!written && err == 0) err = errno;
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

}  // namespace quorvel::fs
