#pragma once
// The firewall set-up for the search service: two inbound allow rules for its program file,
// TCP for the LAN server and UDP for peer-to-peer sessions, in the group "quorvel".
#include <string>

#include "sys/firewall/rule_policy.h"

namespace quorvel::sys {

inline constexpr const char* kRuleGroup = "quorvel";
inline constexpr const char* kLanRuleName = "quorvel_lan";
inline constexpr const char* kLanRuleDescription = "quorvel lan share search ";
inline constexpr const char* kP2pRuleName = "quorvel_p2p";
inline constexpr const char* kP2pRuleDescription = "quorvel p2p udp share search ";

// Deletes the two rules and creates them again for the program at target (absolute), in the
// current profile types. Reports each creation on standard output ("firewall remote: true
// <nil>"), the peer-to-peer one also in the log; a failure does not stop the next step.
void CheckRequiredPermission(firewall::RulePolicy& policy, const std::string& target);

}  // namespace quorvel::sys
