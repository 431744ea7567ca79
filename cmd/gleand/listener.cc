/*
 * Maps try i to port first_port + i: from 21003, i = 2 gives 21005.
 */
#include "listener.h"

namespace quorvel::gleand {

Expected<Listener> ListenOnFirstFreePort(const std::string& host, int first_port, int tries) {
  return http::ListenOnFirstFreePort(host, tries, [first_port](int i) { return static_cast<long>(first_port) + i; });
}

}  // namespace quorvel::gleand
