/*
 * Resolves the kernel's link to the running program and cuts its folder off at the last slash.
 */
#include "platform/program_path.h"

#include <limits.h>
#include <unistd.h>

namespace quorvel::platform {

std::string ProgramPath() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink truncates silently, so a result that fills the buffer counts as unreadable.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<size_t>(n));
  return buf;
}

std::string ProgramFolder() {
  std::string path = ProgramPath();
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace quorvel::platform
