#include "sys/rule_setup.h"

#include <cstdio>

#include <fmt/format.h>

#include "sys/firewall/rule.h"
#include "sys/firewall/rule_ops.h"
#include "sys/messages.h"
#include "util/log/log.h"

namespace quorvel::sys {
namespace {

// The error of a result, or "<nil>" when there is none.
Error ErrorOf(const Expected<bool>& result) { return result ? Error(msg::kNoError) : result.error(); }

void PrintResult(const char* label, const Expected<bool>& result) {
  fmt::print("{} {} {}\n", label, result.value_or(false), ErrorOf(result).text);
  std::fflush(stdout);
}

}  // namespace

void CheckRequiredPermission(firewall::RulePolicy& policy, const std::string& target) {
  // Whether a rule was there to delete is of no interest: it is made again just below.
  (void)firewall::FirewallRuleDelete(policy, kLanRuleName);
  (void)firewall::FirewallRuleDelete(policy, kP2pRuleName);

  const auto lan = firewall::FirewallRuleCreate(policy, kLanRuleName, kLanRuleDescription, kRuleGroup, target,
                                                firewall::kProtocolTcp, "");
  PrintResult(msg::kFirewallRemote, lan);

  const auto p2p = firewall::FirewallRuleCreate(policy, kP2pRuleName, kP2pRuleDescription, kRuleGroup, target,
                                                firewall::kProtocolUdp, "");
  LOGD(msg::kFirewallP2p, p2p.value_or(false), ErrorOf(p2p));
  PrintResult(msg::kFirewallP2p, p2p);
}

}  // namespace quorvel::sys
