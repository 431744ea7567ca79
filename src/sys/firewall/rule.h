#pragma once
// One firewall rule as the rule collection keeps it, with the properties and values of the
// platform firewall's rule object; an empty text or 0 means "not set".
#include <cstdint>
#include <string>
#include <tuple>

#include "util/fields/field.h"

namespace quorvel::sys::firewall {

inline constexpr std::int32_t kProtocolTcp = 6;
inline constexpr std::int32_t kProtocolUdp = 17;
inline constexpr std::int32_t kDirectionInbound = 1;
inline constexpr std::int32_t kActionAllow = 1;

struct Rule {
  std::string Name;
  std::string Description;
  std::string Applicationname;
  std::string ServiceName;
  std::int32_t Protocol = 0;
  std::string IcmpTypesAndCodes;
  std::string LocalPorts;
  std::string RemotePorts;
  std::string LocalAddresses;
  std::string RemoteAddresses;
  std::int32_t Direction = kDirectionInbound;  // a new rule's default
  bool Enabled = false;
  std::string Grouping;
  std::int32_t Profiles = 0;
  std::int32_t Action = 0;
  bool EdgeTraversal = false;

  static constexpr auto Fields() {
    return std::tuple{fields::Make("Name", "Name", &Rule::Name),
                      fields::Make("Description", "Description", &Rule::Description),
                      fields::Make("Applicationname", "Applicationname", &Rule::Applicationname),
                      fields::Make("ServiceName", "ServiceName", &Rule::ServiceName),
                      fields::Make("Protocol", "Protocol", &Rule::Protocol),
                      fields::Make("IcmpTypesAndCodes", "IcmpTypesAndCodes", &Rule::IcmpTypesAndCodes),
                      fields::Make("LocalPorts", "LocalPorts", &Rule::LocalPorts),
                      fields::Make("RemotePorts", "RemotePorts", &Rule::RemotePorts),
                      fields::Make("LocalAddresses", "LocalAddresses", &Rule::LocalAddresses),
                      fields::Make("RemoteAddresses", "RemoteAddresses", &Rule::RemoteAddresses),
                      fields::Make("Direction", "Direction", &Rule::Direction),
                      fields::Make("Enabled", "Enabled", &Rule::Enabled),
                      fields::Make("Grouping", "Grouping", &Rule::Grouping),
                      fields::Make("Profiles", "Profiles", &Rule::Profiles),
                      fields::Make("Action", "Action", &Rule::Action),
                      fields::Make("EdgeTraversal", "EdgeTraversal", &Rule::EdgeTraversal)};
  }
};

// The optional part of a rule that its creator chooses; an empty text or 0 means "not set".
struct FirewallRuleSpec {
  std::string ServiceName;
  std::string LocalPorts;
  std::string RemotePorts;
  std::string LocalAddresses;
  std::string RemoteAddresses;
  std::string IcmpTypesAndCodes;
  std::int32_t Direction = 0;
  std::int32_t Profiles = 0;  // 0: the policy's current profile types
  bool Enabled = false;
  bool EdgeTraversal = false;
};

}  // namespace quorvel::sys::firewall
