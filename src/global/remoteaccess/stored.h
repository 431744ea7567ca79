#pragma once
// The list of remote machines as the configuration table keeps it: "RemoteAccessSetting", a
// JSON array (passwords as they are held: the other machines need them). A store failure throws
// StoreError.
#include <vector>

#include "global/remote_access.h"
#include "global/remoteaccess/remote_access_list.h"
#include "service/config/config.h"

namespace quorvel::remoteaccess {

std::vector<global::RemoteAccess> GetRemoteAccessConfig(config::ConfigTable& config);
void SetRemoteAccessConfig(config::ConfigTable& config, const std::vector<global::RemoteAccess>& entries);

// Start-up: the stored list becomes the list in memory.
void InitRemoteAccess(RemoteAccessList& list, config::ConfigTable& config);

}  // namespace quorvel::remoteaccess
