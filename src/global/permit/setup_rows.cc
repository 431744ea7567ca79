/*
 * Checks a copy of the permits, so the list's lock is not held during the folder checks; an empty
 * list passes.
 */
#include "global/permit/setup_rows.h"

#include "global/permit/messages.h"
#include "service/config/folder_valid.h"

namespace quorvel::permit {

Expected<void> ValidateLanPermitFolders(const PermitList& permits, const config::SetupConfig& setup) {
  for (const global::RemoteAccessPermit& p : permits.GetCurrentPermits())
    if (!config::CheckFolderValid(p.FolderScope, setup))
      return Fail(std::string(msg::kLanShareLabel) + p.FolderScope + msg::kNotIndexed);
  return {};
}

}  // namespace quorvel::permit
