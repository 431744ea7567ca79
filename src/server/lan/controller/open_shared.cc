#include "server/lan/controller/open_shared.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel::server::lan::controller {

Expected<OpenedFile> OpenShared(const std::string& resolved_path) {
  OpenedFile f;
  f.fd = ::open(resolved_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (f.fd < 0) return Fail(std::string("open ") + resolved_path + ": " + std::strerror(errno));
  if (::fstat(f.fd, &f.st) != 0) {
    const int err = errno;
    ::close(f.fd);
    return Fail(std::string("stat ") + resolved_path + ": " + std::strerror(err));
  }
  // Reads of a regular file never block; the flag only kept the open from waiting on a pipe.
  ::fcntl(f.fd, F_SETFL, ::fcntl(f.fd, F_GETFL) & ~O_NONBLOCK);
  return f;
}

}  // namespace quorvel::server::lan::controller
