#pragma once
// Requests of the remote-access routes that are not stored records themselves: the filters of
// the address and permit lists, and the address limit's switch.
#include <string>
#include <tuple>
#include <vector>

#include "util/fields/field.h"

namespace quorvel::bean {

// "/remote_access_permit_ip/list": a text the address or description contains (empty: any),
// and 1 approved only, 2 unapproved only, anything else both.
struct RemoteAccessPermitIpSearch {
  std::string Key;
  int ApproveStatus = 0;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Key", "key", &RemoteAccessPermitIpSearch::Key),
                      Make("ApproveStatus", "approve_status", &RemoteAccessPermitIpSearch::ApproveStatus)};
  }
};

// "/remote_access_permit/list": a text the permit's name contains (empty: any), and rights of
// which the permit must hold one ("download", "upload", "preview", "search"; empty: any).
struct RemoteAccessPermitSearch {
  std::string Name;
  std::vector<std::string> Permits;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Name", "name", &RemoteAccessPermitSearch::Name),
                      Make("Permits", "permits", &RemoteAccessPermitSearch::Permits)};
  }
};

// "/remote_access_permit_ip/control".
struct RemoteAccessPermitIpLimit {
  bool Limit = false;

  static constexpr auto Fields() { return std::tuple{fields::Make("Limit", "limit", &RemoteAccessPermitIpLimit::Limit)}; }
};

}  // namespace quorvel::bean
