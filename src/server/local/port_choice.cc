#include "server/local/port_choice.h"

namespace quorvel::server::local {
namespace {

// Room for the connections that arrive while the pool's threads are busy.
constexpr int kBacklog = 128;

}  // namespace

long PortOfTry(int i, int first_port) { return first_port + static_cast<long>(i) * (i + 1) / 2; }

Expected<Listener> ListenOnFirstFreePort(const std::string& host, int first_port, int tries) {
  return http::ListenOnFirstFreePort(host, tries, [first_port](int i) { return PortOfTry(i, first_port); }, kBacklog);
}

}  // namespace quorvel::server::local
