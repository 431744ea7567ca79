/*
 * Moves the permits, the addresses and the limit switch between the configuration table and the
 * live lists. The Init functions read the table and replace what the lists hold, while the list
 * setters write only the table and leave the live lists alone.
 */
#include "global/permit/stored.h"

#include "service/config/keys.h"
#include "util/fields/json_list.h"

namespace quorvel::permit {

using global::RemoteAccessPermit;
using global::RemoteAccessPermitIp;

std::vector<RemoteAccessPermit> GetRemoteAccessPermitConfig(config::ConfigTable& config) {
  return fields::ParseJsonList<RemoteAccessPermit>(
      config.GetConfig(config::kRemoteAccessPermitSetting, config::kRemoteAccessPermitSettingDefault));
}

void SetRemoteAccessPermitConfig(config::ConfigTable& config, const std::vector<RemoteAccessPermit>& permits) {
  config.SetConfig(config::kRemoteAccessPermitSetting, fields::DumpJsonList(permits));
}

std::vector<RemoteAccessPermitIp> GetRemoteAccessPermitIP(config::ConfigTable& config) {
  return fields::ParseJsonList<RemoteAccessPermitIp>(
      config.GetConfig(config::kRemoteAccessPermitIP, config::kRemoteAccessPermitIPDefault));
}

void SetRemoteAccessPermitIP(config::ConfigTable& config, const std::vector<RemoteAccessPermitIp>& ips) {
  config.SetConfig(config::kRemoteAccessPermitIP, fields::DumpJsonList(ips));
}

void InitRemoteAccessPermit(PermitList& permits, config::ConfigTable& config) {
  // The table is read before Load is entered, so a StoreError leaves the current permits in place.
  permits.Load(GetRemoteAccessPermitConfig(config));
}

void InitRemoteAccessIpControl(PermitIpList& ips, config::ConfigTable& config) {
  const std::string limit =
      config.GetConfig(config::kRemoteAccessPermitIpLimit, config::kRemoteAccessPermitIpLimitDefault);
  // Any text other than the default turns the limit on, so an unexpected value restricts access
  // instead of opening it.
  ips.Load(GetRemoteAccessPermitIP(config), limit != config::kRemoteAccessPermitIpLimitDefault);
}

void SetRemoteAccessPermitIpLimit(PermitIpList& ips, config::ConfigTable& config, bool on) {
  ips.SetIpLimitOn(on);
  config.SetConfig(config::kRemoteAccessPermitIpLimit, on ? "1" : config::kRemoteAccessPermitIpLimitDefault);
}

}  // namespace quorvel::permit
