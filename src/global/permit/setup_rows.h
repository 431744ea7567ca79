#pragma once
// What saving the setup asks of the LAN permits: every shared folder must stay indexed.
#include "global/permit/permit_list.h"
#include "service/config/setup_config.h"
#include "util/base/error.h"

namespace quorvel::permit {

// Fails with "局域网共享文件夹" + folder + "不在索引范围内" for the first permit, in list order,
// whose folder the setup would not index (config::CheckFolderValid). The permits in force are
// checked, not the setup's own "remote_permit_list".
Expected<void> ValidateLanPermitFolders(const PermitList& permits, const config::SetupConfig& setup);

}  // namespace quorvel::permit
