/*
 * Moves the list of remote machines between memory and its JSON text in the configuration table.
 */
#include "global/remoteaccess/stored.h"

#include "service/config/keys.h"
#include "util/fields/json_list.h"

namespace quorvel::remoteaccess {

std::vector<global::RemoteAccess> GetRemoteAccessConfig(config::ConfigTable& config) {
  return fields::ParseJsonList<global::RemoteAccess>(
      config.GetConfig(config::kRemoteAccessSetting, config::kRemoteAccessSettingDefault));
}

// The list is stored as one value, so a caller passes all the entries, not only a changed one.
void SetRemoteAccessConfig(config::ConfigTable& config, const std::vector<global::RemoteAccess>& entries) {
  config.SetConfig(config::kRemoteAccessSetting, fields::DumpJsonList(entries));
}

void InitRemoteAccess(RemoteAccessList& list, config::ConfigTable& config) { list.Load(GetRemoteAccessConfig(config)); }

}  // namespace quorvel::remoteaccess
