/*
 * Serves single configuration values and the whole setup, masking secrets on the way out and
 * restoring them on the way in. A setup being saved is decoded, has its type fields rebuilt, is
 * validated, gets its secrets back and is then written, in that order. A setup being read starts
 * from the current one and has the live sharing and cloud state laid over it. Both take that state
 * from the plug-ins in deps.sharing, or from stored values where one is missing.
 */
#include "server/local/controller/config_handlers.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "server/local/controller/messages.h"
#include "server/local/controller/secret_mask.h"
#include "service/config/config_record.h"
#include "service/config/folder_valid.h"
#include "service/config/keys.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::server::local::controller {
namespace {

// The plug-in in force for each of the three, or the stored values.
struct Sharing {
  std::shared_ptr<LanSharing> lan;
  std::shared_ptr<P2pSharing> p2p;
  std::shared_ptr<CloudSettings> cloud;
};

// Each plug-in falls back on its own, so live LAN state can go with stored peer-to-peer values,
// and callers can use all three pointers without a null check.
Sharing SharingOf(const Deps& deps) {
  Sharing s{deps.sharing.lan, deps.sharing.p2p, deps.sharing.cloud};
  if (!s.lan) s.lan = std::make_shared<StoredLanSharing>(deps.config);
  if (!s.p2p) s.p2p = std::make_shared<StoredP2pSharing>(deps.config);
  if (!s.cloud) s.cloud = std::make_shared<StoredCloudSettings>(deps.config);
  return s;
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

Expected<void> NotIndexed(const char* label, const std::string& value) {
  return Fail(label + value + msg::kNotIndexed);
}

// Every folder the setup indexes, shares or downloads into must be absolute (empty entries name
// nothing). The LAN permits it carries are only stored; their own routes check them.
Expected<void> CheckAbsolute(const config::SetupConfig& setup) {
  std::vector<std::string> folders;
  auto add = [&folders](const std::vector<std::string>& list) {
    for (const auto& f : list)
      if (!f.empty()) folders.push_back(f);
  };
  add(setup.IncludeFolders);
  add(setup.DefaultFolders);
  add(setup.ExcludeFolders);
  add(setup.CustomizeIncrementIndexFolder);
  add(setup.CustomizeManualIndexFolder);
  for (const auto& permit : setup.P2pAccessPermitList) add(permit.FolderScope);
  add({setup.FeiShuBaseInfo.FeiShuLocalFolder});
  return config::CheckFoldersAbsolute(folders);
}

}  // namespace

// An appended type with Ext "abc", NameIndex true and ContentIndex false gets its description
// under "abc", is listed under its Cati and enters IncludeNameTypes but not IncludeContentTypes.
// An Ext that occurs twice keeps its last description but is listed twice.
void RebuildTypeFields(config::SetupConfig& setup) {
  std::map<std::string, std::string> names;
  setup.AppendTypes.clear();
  setup.IncludeContentTypes.clear();
  setup.IncludeNameTypes.clear();
  for (const datastore::TypeInfo& t : setup.TypeInfos) {
    if (t.Source == datastore::kSourceAppend) {
      names[t.Ext] = t.Desc;
      setup.AppendTypes[t.Cati].push_back(t.Ext);
    }
    if (t.ContentIndex) setup.IncludeContentTypes.push_back(t.Ext);
    if (t.NameIndex) setup.IncludeNameTypes.push_back(t.Ext);
  }
  setup.AppendTypesName.value = std::move(names);
}

// Writes only in its last step, so a refused setup leaves the cloud folder as it was. The type
// checks read IncludeNameTypes, so RebuildTypeFields has to run on the setup first. The LAN
// permits checked are those in force, not those the setup carries.
Expected<void> ValidateSetupConfig(const config::SetupConfig& setup, LanSharing& lan, CloudSettings& cloud) {
  if (auto absolute = CheckAbsolute(setup); !absolute) return absolute;
  for (const auto& permit : lan.CurrentPermits())
    if (!config::CheckFolderValid(permit.FolderScope, setup)) return NotIndexed(msg::kLanShareFolder, permit.FolderScope);
  for (const auto& permit : setup.P2pAccessPermitList)
    for (const auto& folder : permit.FolderScope)
      if (!config::CheckFolderValid(folder, setup)) return NotIndexed(msg::kP2pShareFolder, folder);
  for (const auto& folder : setup.CustomizeIncrementIndexFolder)
    if (!config::CheckFolderValid(folder, setup)) return NotIndexed(msg::kIncrementFolder, folder);
  for (const auto& type : setup.CustomizeIncrementIndexType)
    if (!Contains(setup.IncludeNameTypes, type)) return NotIndexed(msg::kIncrementType, type);
  for (const auto& folder : setup.CustomizeManualIndexFolder)
    if (!config::CheckFolderValid(folder, setup)) return NotIndexed(msg::kManualFolder, folder);
  for (const auto& type : setup.CustomizeManualIndexType)
    if (!Contains(setup.IncludeNameTypes, type)) return NotIndexed(msg::kManualType, type);
  const std::string& cloud_folder = setup.FeiShuBaseInfo.FeiShuLocalFolder;
  // The app id comes from the cloud side, not from the setup. With none set, the folder skips the
  // index check but is still stored below.
  if (!cloud.GetFeishuBaseInfo().AppId.empty() && !config::CheckFolderValid(cloud_folder, setup))
    return NotIndexed(msg::kCloudFolder, cloud_folder);
  cloud.SetFeishuFolder(cloud_folder);
  return {};
}

Reply GetConfig(const Deps& deps, const Request& request) {
  auto req = fields::ParseJson<config::Config>(request.body);
  LOGD(msg::kConfigName, req.ConfigName);
  // The body's value serves as the default for a missing key; req then carries the answer, so the
  // reply has the shape of the request.
  req.ConfigValue = MaskConfigValue(req.ConfigName, deps.config.GetConfig(req.ConfigName, req.ConfigValue));
  return FullSuccess(fields::ToJson(req));
}

Reply SetConfig(const Deps& deps, const Request& request) {
  auto req = fields::ParseJson<config::Config>(request.body);
  LOGD(msg::kConfigName, req.ConfigName);
  std::string value = req.ConfigValue;
  // The mask is looked for anywhere in the value, since a secret may sit inside a longer text.
  // Without this step, sending back what GetConfig returned would overwrite the secret with the
  // mask.
  if (HoldsSecrets(req.ConfigName) && value.find(kSecretMask) != std::string::npos)
    value = RestoreConfigValue(req.ConfigName, value, deps.config.GetConfig(req.ConfigName, ""));
  deps.config.SetConfig(req.ConfigName, value);
  return FullSuccess(nlohmann::ordered_json::object());
}

Reply SetSetupConfig(const Deps& deps, const Request& request) {
  LOGD(msg::kReqPlain);
  auto fail = [](const std::string& text) {
    Result result;
    result.Data = nlohmann::ordered_json{{"need_restart", false}};
    result.Meta = FailMeta(text, text);
    LOGD(msg::kMeta, fields::DumpJson(MetaJson(result.Meta)));
    return FullReply(result);
  };
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return fail(msg::kSetupNotObject);
  config::SetupConfig setup;
  fields::FromJson(body, setup);
  // Runs before validation, which tests types against the rebuilt lists; what the client sent in
  // those fields is discarded.
  RebuildTypeFields(setup);

  Sharing sharing = SharingOf(deps);
  if (Expected<void> valid = ValidateSetupConfig(setup, *sharing.lan, *sharing.cloud); !valid)
    return fail(valid.error().text);

  const config::SetupConfig stored = deps.setup.GetSetup();
  // Live permits and machines come first and the stored ones are appended, so a record known to
  // only one side is still covered. There is room for just one app secret, so the stored one is
  // used only when the live one is empty.
  KnownSecrets known{sharing.lan->CurrentPermits(), sharing.lan->RemoteAccessList(),
                     sharing.cloud->GetFeishuBaseInfo().AppSecret};
  known.permits.insert(known.permits.end(), stored.RemoteAccessPermitList.begin(), stored.RemoteAccessPermitList.end());
  known.machines.insert(known.machines.end(), stored.RemoteAccessList.begin(), stored.RemoteAccessList.end());
  if (known.app_secret.empty()) known.app_secret = stored.FeiShuBaseInfo.AppSecret;
  RestoreSetupSecrets(setup, known);

  // Encoding waits until the secrets are back, since this text is what gets stored.
  const std::string json = config::EncodeSetup(setup);
  const bool need_restart = deps.setup.CheckNeedFullRun(json);
  // Observers told by SetSetup below already find both flags at "0".
  if (need_restart) {
    deps.config.SetConfig(config::kConfigSync, "0");
    deps.config.SetConfig(config::kAlreadyFullRun, "0");
  }
  deps.setup.SetSetup(setup);
  // The stored record keeps the "last_modify_time" the client sent; the current one is stamped.
  deps.config.SetConfig(config::kDocfolderSetting, json);
  sharing.p2p->SetAccessPermitList(setup.P2pAccessPermitList);
  deps.config.UpdateDocScanFolders(setup.IncludeFolders);
  return FullSuccess(nlohmann::ordered_json{{"need_restart", need_restart}});
}

Reply GetSetupConfig(const Deps& deps, const Request&) {
  LOGD(msg::kReqPlain);
  config::SetupConfig setup = deps.setup.GetSetup();
  Sharing sharing = SharingOf(deps);
  setup.RemoteAccessList = sharing.lan->RemoteAccessList();
  setup.RemoteAccessPermitList = sharing.lan->CurrentPermits();
  setup.RemoteServerStatus = sharing.lan->ServerRunning();
  setup.RemoteServerIPList = sharing.lan->ServerIps();
  setup.FeiShuBaseInfo = sharing.cloud->GetFeishuBaseInfo();
  setup.P2pStatus = sharing.p2p->Started();
  setup.P2pVerifyCode = sharing.p2p->LiveVerifyCode();
  setup.P2pId = sharing.p2p->MachineId();
  setup.RemoteAccessPermitIpLimit = sharing.lan->IpLimitOn();
  // Masking comes last because the live permits, machines and cloud data put in above bring their
  // own secrets.
  MaskSetupSecrets(setup);
  return FullSuccess(fields::ToJson(setup));
}

Reply GetAlreadyFullRunConfig(const Deps& deps, const Request&) {
  const std::string value = deps.config.GetConfig(config::kAlreadyFullRun, config::kAlreadyFullRunDefault);
  return FullSuccess(nlohmann::ordered_json{{"already_fullrun", value}});
}

}  // namespace quorvel::server::local::controller
