#pragma once
// One folder of this machine shared with one user of the LAN server. The password is a secret:
// never log it.
#include <string>
#include <tuple>

#include "util/fields/field.h"

namespace quorvel::global {

struct RemoteAccessPermit {
  std::string Name;      // display name; the same on all permits of one user
  std::string Username;  // "ALL" for the all-users account
  std::string Password;  // empty for the all-users account
  std::string FolderScope;
  bool Search = false;
  bool Preview = false;
  bool Download = false;
  bool Upload = false;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Name", "name", &RemoteAccessPermit::Name),
                      Make("Username", "username", &RemoteAccessPermit::Username),
                      Make("Password", "password", &RemoteAccessPermit::Password),
                      Make("FolderScope", "folder_scope", &RemoteAccessPermit::FolderScope),
                      Make("Search", "search", &RemoteAccessPermit::Search),
                      Make("Preview", "preview", &RemoteAccessPermit::Preview),
                      Make("Download", "download", &RemoteAccessPermit::Download),
                      Make("Upload", "upload", &RemoteAccessPermit::Upload)};
  }
};

}  // namespace quorvel::global
