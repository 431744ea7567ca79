#pragma once
// A known remote machine whose LAN server this machine uses. The password is the one presented
// there: never log it.
#include <string>
#include <tuple>

#include "util/fields/field.h"

namespace quorvel::global {

struct RemoteAccess {
  std::string Ip;  // IPv4 address, as entered
  std::string Name;
  std::string Username;
  std::string Password;
  bool Upload = false;  // the last successful probe allowed uploads
  bool Search = false;  // the last successful probe allowed searches
  bool Status = false;  // the last probe was answered with "success"

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Ip", "ip", &RemoteAccess::Ip),
                      Make("Name", "name", &RemoteAccess::Name),
                      Make("Username", "username", &RemoteAccess::Username),
                      Make("Password", "password", &RemoteAccess::Password),
                      Make("Upload", "upload", &RemoteAccess::Upload),
                      Make("Search", "search", &RemoteAccess::Search),
                      Make("Status", "status", &RemoteAccess::Status)};
  }
};

}  // namespace quorvel::global
