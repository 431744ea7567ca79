#pragma once
// "/get_config", "/set_config", "/set_setup_config", "/get_setup_config" and
// "/get_alreadyfullrun_config": single configuration values, and the user's setup with the
// live state of sharing and cloud documents (deps.sharing). All reply with the full envelope.
// Secrets are write-only (secret_mask.h). A store failure throws StoreError (500, empty body).
#include <vector>

#include "server/local/controller/deps.h"
#include "server/local/controller/exchange.h"
#include "server/local/controller/setup_sharing.h"
#include "service/config/setup_config.h"
#include "util/base/error.h"

namespace quorvel::server::local::controller {

// Body: Config. The stored value of "config_name", stored first with "config_value" when the key
// is missing; the secrets of the keys that hold them masked.
Reply GetConfig(const Deps& deps, const Request& request);

// Body: Config. Stores the value under the name, any name; a masked secret keeps the stored one.
Reply SetConfig(const Deps& deps, const Request& request);

// Body: SetupConfig. A body that is not a JSON object is refused and nothing changes. The
// derived type fields are rebuilt from "type_infos", the setup is validated, masked secrets are
// put back, and then stored, made current (telling its observers), and "need_restart" is
// whether it needs a full run ("ConfigSync" and "AlreadyFullRun" then become "0"). A refusal
// answers "need_restart" false with meta "fail", the reason as name and message.
Reply SetSetupConfig(const Deps& deps, const Request& request);

// The current setup with the live sharing and cloud fields, secrets masked.
Reply GetSetupConfig(const Deps& deps, const Request& request);

// {"already_fullrun": "AlreadyFullRun" with the default "0"}.
Reply GetAlreadyFullRunConfig(const Deps& deps, const Request& request);

// Fills "append_types_name", "append_types", "include_content_types" and "include_name_types"
// from "type_infos", whatever they held.
void RebuildTypeFields(config::SetupConfig& setup);

// The first check the setup fails, as the text shown to the user: a folder given as a path
// that is not absolute, then the shared, incremental and manual folders and types that the
// setup would not index, then the cloud download folder when an app id is set. When all pass,
// the cloud download folder is stored.
Expected<void> ValidateSetupConfig(const config::SetupConfig& setup, LanSharing& lan, CloudSettings& cloud);

}  // namespace quorvel::server::local::controller
