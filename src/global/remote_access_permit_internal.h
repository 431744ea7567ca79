#pragma once
// The rights of one LAN request, merged from the caller's own permits and the all-users ones.
// Name, user name and password stay empty: the merge fills the folders only.
#include <string>
#include <tuple>
#include <vector>

#include "util/fields/field.h"

namespace quorvel::global {

struct RemoteAccessPermitInternal {
  std::string Name;
  std::string Username;
  std::string Password;
  std::vector<std::string> Search;    // folders that may be searched
  std::vector<std::string> Preview;   // folders whose documents and images may be opened
  std::vector<std::string> Download;  // folders whose files may be downloaded
  std::string Upload;                 // the one upload folder; empty: none

  static constexpr auto Fields() {
    using fields::Make;
    using P = RemoteAccessPermitInternal;
    return std::tuple{Make("Name", "name", &P::Name),         Make("Username", "username", &P::Username),
                      Make("Password", "password", &P::Password), Make("Search", "search", &P::Search),
                      Make("Preview", "preview", &P::Preview),   Make("Download", "download", &P::Download),
                      Make("Upload", "upload", &P::Upload)};
  }
};

}  // namespace quorvel::global
