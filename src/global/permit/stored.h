#pragma once
// The permits, the approved addresses and their switch as the configuration table keeps them:
// "RemoteAccessPermitSetting" and "RemoteAccessPermitIP" as JSON arrays, and
// "RemoteAccessPermitIpLimit" ("1" on, "-1" off). The lists are saved by whoever changed them.
// A store failure throws StoreError.
#include <vector>

#include "global/permit/permit_ips.h"
#include "global/permit/permit_list.h"
#include "global/remote_access_permit.h"
#include "global/remote_access_permit_ip.h"
#include "service/config/config.h"

namespace quorvel::permit {

std::vector<global::RemoteAccessPermit> GetRemoteAccessPermitConfig(config::ConfigTable& config);
void SetRemoteAccessPermitConfig(config::ConfigTable& config, const std::vector<global::RemoteAccessPermit>& permits);

std::vector<global::RemoteAccessPermitIp> GetRemoteAccessPermitIP(config::ConfigTable& config);
void SetRemoteAccessPermitIP(config::ConfigTable& config, const std::vector<global::RemoteAccessPermitIp>& ips);

// Loads the stored permits into the list.
void InitRemoteAccessPermit(PermitList& permits, config::ConfigTable& config);

// Loads the stored addresses and the switch (on unless the key is exactly "-1").
void InitRemoteAccessIpControl(PermitIpList& ips, config::ConfigTable& config);

// Sets the switch and stores it.
void SetRemoteAccessPermitIpLimit(PermitIpList& ips, config::ConfigTable& config, bool on);

}  // namespace quorvel::permit
