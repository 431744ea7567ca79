#include "p2p_plug_in.h"

#include <chrono>

#include "sys/admin_hand_off.h"

namespace quorvel::scoutd {

// Peers reach this machine from outside: the firewall set-up is handed off first (it does not
// wait for it); the reply then leaves a moment for the first sessions' rules.
constexpr std::chrono::seconds kSettleAfterStart{3};

Expected<void> P2pPlugIn::Start() {
  sys::CheckRequiredPermissionByAdminCmd(sys::HandOffOfThisProgram(remote_port_));
  auto started = service_.StartP2P();
  clock_.SleepFor(kSettleAfterStart);
  return started;
}

}  // namespace quorvel::scoutd
