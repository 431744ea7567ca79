#pragma once
// The LAN permits: which folders of this machine each user of the LAN server may search, open,
// download or upload into. A permit for the user name "all" (any case) shares its folder with
// everybody. mu_ guards permits_; every read and change holds it, and readers get copies.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "global/remote_access_permit.h"
#include "global/remote_access_permit_internal.h"
#include "util/base/error.h"

namespace quorvel::permit {

// The user name and display name of the all-users account.
inline constexpr const char* kAllUsers = "ALL";

// Whether a user name names the all-users account.
bool IsAllUsers(std::string_view username);

class PermitList {
 public:
  // Replaces the list (start-up: the stored permits).
  void Load(std::vector<global::RemoteAccessPermit> permits);
  std::vector<global::RemoteAccessPermit> GetCurrentPermits() const;

  // Adds a permit after the checks of a user's permits (AddSinglePermit) or of the all-users
  // account (AddAllPermit, for the user name "all" in any case: its password is dropped).
  // Fails with a text of messages.h and leaves the list unchanged.
  Expected<void> AddPermit(global::RemoteAccessPermit permit);

  // Removes every permit with this display name and folder.
  void DelRemoteAccessPermit(const std::string& name, const std::string& folder_scope);

  // The rights of a caller: the folders of every permit whose user name and password match,
  // merged with those of the all-users permits. Found when either kind matched.
  std::pair<bool, global::RemoteAccessPermitInternal> GetPermitInfo(const std::string& username,
                                                                    const std::string& password) const;

 private:
  Expected<void> AddSinglePermit(global::RemoteAccessPermit permit);
  Expected<void> AddAllPermit(global::RemoteAccessPermit permit);

  mutable std::mutex mu_;
  std::vector<global::RemoteAccessPermit> permits_;  // in the order of adding
};

}  // namespace quorvel::permit
