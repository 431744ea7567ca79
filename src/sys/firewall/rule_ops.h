#pragma once
// The firewall rule operations: each opens the policy, makes its calls and closes it on every
// way out. A result is the done flag, or the failure with its text (messages.h).
#include <cstdint>
#include <string>

#include "sys/firewall/rule.h"
#include "sys/firewall/rule_policy.h"
#include "util/base/error.h"

namespace quorvel::sys::firewall {

// Adds an enabled rule with these properties, local_ports ("" for all ports) and the current
// profile types; everything else is left unset. true once added; a name already in use fails
// with msg::kExistsByName (an existing rule is never replaced).
Expected<bool> FirewallRuleCreate(RulePolicy& policy, const std::string& name, const std::string& description,
                                  const std::string& group, const std::string& application, std::int32_t protocol,
                                  const std::string& local_ports);

// Removes one rule of exactly that name: true when one was removed, false when none bears it.
Expected<bool> FirewallRuleDelete(RulePolicy& policy, const std::string& name);

// Adds a rule with these properties and the optional ones of spec (Profiles 0: the current
// profile types); action allow. true once added; fails as FirewallRuleCreate does.
Expected<bool> FirewallRuleAdd(RulePolicy& policy, const std::string& name, const std::string& description,
                               const std::string& group, const std::string& application, std::int32_t protocol,
                               const FirewallRuleSpec& spec);

}  // namespace quorvel::sys::firewall
