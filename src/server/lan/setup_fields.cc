/*
 * Overwrites five fields of a setup with what the LAN lists and the server report at the call,
 * leaving the others untouched.
 */
#include "server/lan/setup_fields.h"

namespace quorvel::server::lan {

void FillLanSetupFields(const LanLiveState& live, config::SetupConfig& setup) {
  setup.RemoteAccessList = live.machines.Get();
  setup.RemoteAccessPermitList = live.permits.GetCurrentPermits();
  setup.RemoteServerStatus = live.server.Running();
  setup.RemoteServerIPList = live.server.IPList();
  setup.RemoteAccessPermitIpLimit = live.ips.IpLimitOn();
}

}  // namespace quorvel::server::lan
