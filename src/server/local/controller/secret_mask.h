#pragma once
// Secrets are write-only in the local API's replies: a stored password or app secret is shown
// as kSecretMask, and a value saved with the mask in its place keeps the stored secret. An
// empty secret stays empty, so the user interface can tell that none is set.
#include <string>
#include <string_view>
#include <vector>

#include "global/feishu_base_info.h"
#include "global/remote_access.h"
#include "global/remote_access_permit.h"
#include "service/config/setup_config.h"

namespace quorvel::server::local::controller {

inline constexpr std::string_view kSecretMask = "******";

// kSecretMask in place of a secret that is set.
void MaskSecret(std::string& secret);

// Masks the permit and remote-machine passwords and the cloud app secret of a setup reply.
void MaskSetupSecrets(config::SetupConfig& setup);

// The lists as the remote-access routes show them: every password masked.
std::vector<global::RemoteAccessPermit> MaskPasswords(std::vector<global::RemoteAccessPermit> permits);
std::vector<global::RemoteAccess> MaskPasswords(std::vector<global::RemoteAccess> machines);

// Where masked secrets of a saved setup come from: the values shown last, then the stored setup.
struct KnownSecrets {
  std::vector<global::RemoteAccessPermit> permits;
  std::vector<global::RemoteAccess> machines;
  std::string app_secret;
};

// Puts the known secret back wherever the setup holds the mask: a permit's password from the
// known permit of the same user name and folder, a machine's from the known machine of the
// same address and user name, the app secret as known. A mask without a known secret becomes
// empty, never the mask itself.
void RestoreSetupSecrets(config::SetupConfig& setup, const KnownSecrets& known);

// Whether the values of a configuration key hold secrets: "FeishuInfo", "RemoteAccessSetting",
// "RemoteAccessPermitSetting" and the setup record "DocfolderSetting", which carries copies.
bool HoldsSecrets(std::string_view key);

// The value of a configuration key as "/get_config" shows it: the secrets inside the values of
// those keys masked, the rest as stored.
std::string MaskConfigValue(std::string_view key, const std::string& value);

// The value "/set_config" stores: where the new value of one of those keys holds the mask, the
// secret of the stored value (matched as in RestoreSetupSecrets) is kept.
std::string RestoreConfigValue(std::string_view key, const std::string& value, const std::string& stored);

}  // namespace quorvel::server::local::controller
