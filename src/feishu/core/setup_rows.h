#pragma once
// The cloud-documents rows of the setup: the check of the download folder when a setup is
// saved, and the live "feishu_base_info" shown with the setup. The app secret is write-only:
// replies show kSecretMask in its place, and a mask saved back keeps the stored secret.
#include <string>
#include <string_view>

#include "feishu/core/login.h"
#include "global/feishu_base_info.h"
#include "service/config/setup_config.h"
#include "util/base/error.h"

namespace quorvel::feishu::core {

inline constexpr std::string_view kSecretMask = "******";

// Only when an app id is configured: the setup's "feishu_local_folder" must lie in what the
// setup indexes, else "飞书本地文件夹" + folder + "不在索引范围内". Stores nothing; once every
// check of the setup has passed, the caller stores the folder with SetFeishuFolder.
Expected<void> CheckFeishuFolder(FeishuLogin& login, const config::SetupConfig& setup);

// The settings with the login status of now, the secret masked (an empty secret stays empty).
global::FeiShuBaseInfo LiveFeishuBaseInfo(FeishuLogin& login);
global::FeiShuBaseInfo MaskSecret(global::FeiShuBaseInfo info);

// The secret to store for a value sent by the user interface: the stored one when the mask
// came back.
std::string RestoreSecret(const std::string& sent, const std::string& stored);

}  // namespace quorvel::feishu::core
