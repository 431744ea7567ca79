/*
 * Answers the setup handlers' questions about LAN sharing, peer-to-peer access and cloud documents
 * from the configuration table. Nothing is cached here: each call asks the table again. Lists and
 * records are decoded leniently, so damaged text does not make a setup request fail on parsing.
 */
#include "server/local/controller/setup_sharing.h"

#include "service/config/keys.h"
#include "util/fields/json.h"

namespace quorvel::server::local::controller {
namespace {

// A stored list; "null", a missing key or text that is no list reads as empty.
template <typename T>
std::vector<T> StoredList(config::ConfigTable& config, std::string_view key, std::string_view default_value) {
  std::vector<T> out;
  const auto j = nlohmann::json::parse(config.GetConfig(key, default_value), nullptr, false);
  if (!j.is_discarded()) fields::DecodeValue(j, out);
  return out;
}

}  // namespace

std::vector<global::RemoteAccessPermit> StoredLanSharing::CurrentPermits() {
  return StoredList<global::RemoteAccessPermit>(config_, config::kRemoteAccessPermitSetting,
                                                config::kRemoteAccessPermitSettingDefault);
}

std::vector<global::RemoteAccess> StoredLanSharing::RemoteAccessList() {
  return StoredList<global::RemoteAccess>(config_, config::kRemoteAccessSetting, config::kRemoteAccessSettingDefault);
}

bool StoredLanSharing::IpLimitOn() {
  // Anything but "-1" turns the limit on, an empty value included.
  return config_.GetConfig(config::kRemoteAccessPermitIpLimit, config::kRemoteAccessPermitIpLimitDefault) != "-1";
}

std::string StoredP2pSharing::LiveVerifyCode() {
  // The default is an argument, so a new code is generated on each call, before the table is
  // asked.
  return config_.GetConfig(config::kP2pVerifyCode, config::NewP2pVerifyCode());
}

global::FeiShuBaseInfo StoredCloudSettings::GetFeishuBaseInfo() {
  global::FeiShuBaseInfo info =
      fields::ParseJson<global::FeiShuBaseInfo>(config_.GetConfig(config::kFeishuInfo, config::kFeishuInfoDefault));
  info.FeiLoginStatus = false;  // no login without the cloud-documents client
  return info;
}

void StoredCloudSettings::SetFeishuFolder(const std::string& folder) {
  // One key holds id, secret and folder together, so the whole record is read, changed and written
  // back.
  global::FeiShuBaseInfo info = GetFeishuBaseInfo();
  info.FeiShuLocalFolder = folder;
  config_.SetConfig(config::kFeishuInfo, fields::DumpJson(fields::ToJson(info)));
}

}  // namespace quorvel::server::local::controller
