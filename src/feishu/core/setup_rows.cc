/*
 * Checks the download folder against the indexed scope and keeps the app secret out of what is
 * shown. Masking on the way out and restoring on the way in rely on the same kSecretMask.
 */
#include "feishu/core/setup_rows.h"

#include "feishu/core/messages.h"
#include "service/config/folder_valid.h"

namespace quorvel::feishu::core {

Expected<void> CheckFeishuFolder(FeishuLogin& login, const config::SetupConfig& setup) {
  const std::string& folder = setup.FeiShuBaseInfo.FeiShuLocalFolder;
  // Without an app id the folder is not looked at, so a setup that does not use cloud documents
  // passes.
  if (login.GetFeishuBaseInfo().AppId.empty() || config::CheckFolderValid(folder, setup)) return {};
  return Fail(std::string(msg::kFolderNotIndexed) + folder + msg::kNotInIndexScope);
}

global::FeiShuBaseInfo MaskSecret(global::FeiShuBaseInfo info) {
  if (!info.AppSecret.empty()) info.AppSecret = kSecretMask;
  return info;
}

global::FeiShuBaseInfo LiveFeishuBaseInfo(FeishuLogin& login) { return MaskSecret(login.GetFeishuBaseInfo()); }

std::string RestoreSecret(const std::string& sent, const std::string& stored) {
  // The mask itself can therefore not be set as a secret. An empty value is not the mask and
  // clears the secret.
  return sent == kSecretMask ? stored : sent;
}

}  // namespace quorvel::feishu::core
