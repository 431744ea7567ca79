/*
 * Reports the system name as a constant and the architecture from uname, empty on failure.
 */
#include "platform/os.h"

#include <sys/utsname.h>

namespace quorvel::platform {

std::string OsName() { return "linux"; }

std::string Arch() {
  struct utsname u {};
  if (::uname(&u) != 0) return {};
  return u.machine;
}

}  // namespace quorvel::platform
