#pragma once
// A client address of the LAN server, approved or not, with a description.
#include <string>
#include <tuple>

#include "util/fields/field.h"

namespace quorvel::global {

struct RemoteAccessPermitIp {
  std::string Ip;  // dotted IPv4, trimmed
  std::string Description;
  bool Approved = false;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Ip", "ip", &RemoteAccessPermitIp::Ip),
                      Make("Description", "description", &RemoteAccessPermitIp::Description),
                      Make("Approved", "approved", &RemoteAccessPermitIp::Approved)};
  }
};

}  // namespace quorvel::global
