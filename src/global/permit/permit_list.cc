/*
 * Keeps the list of folder shares and works out from it what a caller may do. AddPermit sends a
 * new permit down one of two paths, for a single user or for the all-users account, each checking
 * everything before it changes the list. GetPermitInfo collects the caller's own folders and
 * everybody's separately, then merges them. The public methods or the helpers they call take mu_,
 * which is not recursive, so AddPermit must not hold it when it calls a helper.
 */
#include "global/permit/permit_list.h"

#include <strings.h>

#include <algorithm>

#include "global/permit/folder_rules.h"
#include "global/permit/messages.h"
#include "util/common/secret_equal.h"
#include "util/log/log.h"

namespace quorvel::permit {
namespace {

using global::RemoteAccessPermit;
using global::RemoteAccessPermitInternal;

bool AnyRight(const RemoteAccessPermit& p) { return p.Search || p.Preview || p.Download || p.Upload; }

// Adds the permit's folder under each right it grants; its folder becomes the upload folder.
void Grant(RemoteAccessPermitInternal& rights, const RemoteAccessPermit& p) {
  if (p.Search) rights.Search.push_back(p.FolderScope);
  if (p.Preview) rights.Preview.push_back(p.FolderScope);
  if (p.Download) rights.Download.push_back(p.FolderScope);
  // There is room for one upload folder, so the last granting permit in list order wins.
  if (p.Upload) rights.Upload = p.FolderScope;
}

}  // namespace

bool IsAllUsers(std::string_view username) {
  // The length is tested first because a string_view need not end in a null character; it also
  // keeps longer names such as "ally" out.
  return username.size() == 3 && ::strncasecmp(username.data(), "all", 3) == 0;
}

void PermitList::Load(std::vector<RemoteAccessPermit> permits) {
  std::lock_guard lock(mu_);
  permits_ = std::move(permits);
}

std::vector<RemoteAccessPermit> PermitList::GetCurrentPermits() const {
  std::lock_guard lock(mu_);
  return permits_;
}

Expected<void> PermitList::AddPermit(RemoteAccessPermit permit) {
  // Only the user name makes an all-users permit: a display name of "all" stays the private
  // share of its user, password and all.
  if (IsAllUsers(permit.Username)) {
    LOGD(msg::kAddAllPermit, kAllUsers);
    // Any spelling becomes "ALL" before the permit goes on, so stored rows have one form.
    permit.Name = permit.Username = kAllUsers;
    return AddAllPermit(std::move(permit));
  }
  if (permit.Username.empty()) return Fail(msg::kUsernameEmpty);
  return AddSinglePermit(std::move(permit));
}

Expected<void> PermitList::AddSinglePermit(RemoteAccessPermit permit) {
  // Held from the first check to the push_back, so the list cannot change between being checked
  // and being extended.
  std::lock_guard lock(mu_);
  if (permit.FolderScope.empty()) return Fail(msg::kFolderEmpty);
  if (!AnyRight(permit)) return Fail(msg::kNoRight);
  bool user_exists = false;
  for (const RemoteAccessPermit& p : permits_) {
    LOGD(msg::kUserExist, p.Username, permit.Username);
    if (p.Username == permit.Username) {
      user_exists = true;
      break;
    }
  }
  LOGD(msg::kUserExist, user_exists);
  // A user's first permit must bring a password and a name. Later ones may leave either empty,
  // since the last loop fills them in from the existing rows.
  if (!user_exists) {
    if (permit.Password.empty()) return Fail(msg::kPasswordEmpty);
    if (permit.Name.empty()) return Fail(msg::kNameEmpty);
  }
  // This loop only checks. Changing rows here would leave the list half updated when a later row
  // causes a refusal.
  for (const RemoteAccessPermit& p : permits_) {
    const bool same_user = p.Username == permit.Username;
    // Overlap counts in both directions: a user holding /d/a can add neither /d/a/b nor /d, while
    // another user can add both.
    if (same_user && IsOverlap(p.FolderScope, permit.FolderScope)) return Fail(msg::kFolderExists);
    if (same_user && p.Upload && permit.Upload) return Fail(msg::kUploadFolderSet);
    if (!permit.Name.empty() && permit.Name == p.Name && !same_user)
      return Fail(std::string(msg::kNameUsedPrefix) + permit.Name + msg::kNameUsedSuffix);
  }
  // All permits of one user carry one password and one name: a new one replaces them, an empty
  // one takes them over.
  for (RemoteAccessPermit& p : permits_) {
    if (p.Username != permit.Username) continue;
    // With a row {name "A", password "x"}, adding {name "", password "y"} sets that row's password
    // to "y" and gives the new permit the name "A".
    if (!permit.Password.empty()) p.Password = permit.Password;
    else permit.Password = p.Password;
    if (!permit.Name.empty()) p.Name = permit.Name;
    else permit.Name = p.Name;
  }
  permits_.push_back(std::move(permit));
  return {};
}

Expected<void> PermitList::AddAllPermit(RemoteAccessPermit permit) {
  std::lock_guard lock(mu_);
  if (permit.FolderScope.empty()) return Fail(msg::kFolderEmpty);
  if (!AnyRight(permit)) return Fail(msg::kNoRight);
  for (const RemoteAccessPermit& p : permits_) {
    if (p.Username == kAllUsers && IsOverlap(p.FolderScope, permit.FolderScope)) return Fail(msg::kFolderExists);
    if (permit.Upload && p.Upload) return Fail(msg::kUploadFolderSet);
  }
  // Runs only once the permit is accepted. Load takes stored rows unchecked, so one spelled "all"
  // or still carrying a password is brought to the common form here.
  for (RemoteAccessPermit& p : permits_) {
    if (!IsAllUsers(p.Username)) continue;
    p.Name = p.Username = kAllUsers;
    p.Password.clear();
  }
  permit.Name = permit.Username = kAllUsers;
  permit.Password.clear();
  permits_.push_back(std::move(permit));
  return {};
}

void PermitList::DelRemoteAccessPermit(const std::string& name, const std::string& folder_scope) {
  std::lock_guard lock(mu_);
  // Both fields must match exactly, so the user's shares of other folders stay.
  std::erase_if(permits_, [&](const RemoteAccessPermit& p) { return p.Name == name && p.FolderScope == folder_scope; });
}

std::pair<bool, RemoteAccessPermitInternal> PermitList::GetPermitInfo(const std::string& username,
                                                                       const std::string& password) const {
  LOGD(msg::kGetPermitInfo, username);
  // Kept apart so that the caller's own upload folder can take precedence over the shared one.
  RemoteAccessPermitInternal own, everyone;
  bool own_found = false, everyone_found = false;
  {
    // The lock covers only the reading; the merging below works on local copies.
    std::lock_guard lock(mu_);
    for (const RemoteAccessPermit& p : permits_) {
      // These rows match whatever name and password the caller gave, so a single one makes the
      // result found for everybody.
      if (IsAllUsers(p.Username)) {
        everyone_found = true;
        Grant(everyone, p);
      } else if (p.Username == username && common::SecretEquals(password, p.Password)) {
        own_found = true;
        Grant(own, p);
      }
    }
  }
  if (own.Upload.empty()) own.Upload = everyone.Upload;
  // Own {/d/a} merged with everyone's {/d} gives {/d}, and the other way round gives {/d} as well.
  own.Search = MergeFolder(std::move(own.Search), everyone.Search);
  own.Download = MergeFolder(std::move(own.Download), everyone.Download);
  own.Preview = MergeFolder(std::move(own.Preview), everyone.Preview);
  const bool found = own_found || everyone_found;
  LOGD(msg::kGetPermitInfo, found, own.Search, own.Preview, own.Download, own.Upload);
  return {found, std::move(own)};
}

}  // namespace quorvel::permit
