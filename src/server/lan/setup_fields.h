#pragma once
// The live state of remote access that the setup shows in place of what was stored:
// "remote_access_list", "remote_permit_list", "remote_server_status", "remote_server_ip_list"
// and "remote_access_permit_ip_limit".
#include "global/permit/permit_ips.h"
#include "global/permit/permit_list.h"
#include "global/remoteaccess/remote_access_list.h"
#include "server/lan/lan_server.h"
#include "service/config/setup_config.h"

namespace quorvel::server::lan {

struct LanLiveState {
  const remoteaccess::RemoteAccessList& machines;
  const permit::PermitList& permits;
  const permit::PermitIpList& ips;
  const LanServer& server;
};

void FillLanSetupFields(const LanLiveState& live, config::SetupConfig& setup);

}  // namespace quorvel::server::lan
