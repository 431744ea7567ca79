/*
 * Adds and deletes single firewall rules through a policy interface. An operation rejects an empty
 * name, opens the policy through a scope guard, looks the name up and then makes its one change,
 * so lookup and change happen under the same opening. Failures from the policy go up with a text
 * in front that tells which step failed; the guard closes the policy on return.
 */
#include "sys/firewall/rule_ops.h"

#include <algorithm>
#include <vector>

#include "sys/firewall/messages.h"

namespace quorvel::sys::firewall {
namespace {

tl::unexpected<Error> Wrap(const char* what, const Error& error) { return Fail(what + error.text); }

// The policy, open for one operation and closed when it ends.
class OpenPolicy {
 public:
  explicit OpenPolicy(RulePolicy& policy) : policy_(policy) {}
  ~OpenPolicy() {
    if (open_) policy_.Close();
  }
  OpenPolicy(const OpenPolicy&) = delete;
  OpenPolicy& operator=(const OpenPolicy&) = delete;

  Expected<void> Open() {
    auto opened = policy_.Open();
    if (!opened) return Wrap(msg::kCreatePolicy, opened.error());
    // Set only after a successful open, so the destructor does not close a policy that failed to
    // open.
    open_ = true;
    return {};
  }

  // Whether a rule bears exactly this name (letter case counts).
  Expected<bool> ExistsByName(const std::string& name) {
    auto names = policy_.RuleNames();
    if (!names) return Wrap(msg::kGetRules, names.error());
    return std::find(names->begin(), names->end(), name) != names->end();
  }

 private:
  RulePolicy& policy_;
  bool open_ = false;
};

}  // namespace

Expected<bool> FirewallRuleCreate(RulePolicy& policy, const std::string& name, const std::string& description,
                                  const std::string& group, const std::string& application, std::int32_t protocol,
                                  const std::string& local_ports) {
  FirewallRuleSpec spec;
  spec.LocalPorts = local_ports;
  spec.Enabled = true;
  return FirewallRuleAdd(policy, name, description, group, application, protocol, spec);
}

Expected<bool> FirewallRuleDelete(RulePolicy& policy, const std::string& name) {
  // Rules without a text name are listed as "", so an empty name would match one of them.
  if (name.empty()) return Fail(msg::kEmptyName);
  OpenPolicy open(policy);
  if (auto opened = open.Open(); !opened) return tl::unexpected(opened.error());
  auto exists = open.ExistsByName(name);
  if (!exists) return tl::unexpected(exists.error());
  // Remove succeeds whether or not it finds the name, so the lookup decides between true and
  // false. With two rules of this name one goes and the result is still true.
  if (!*exists) return false;
  if (auto removed = policy.Remove(name); !removed) return Wrap(msg::kRemoveRule, removed.error());
  return true;
}

Expected<bool> FirewallRuleAdd(RulePolicy& policy, const std::string& name, const std::string& description,
                               const std::string& group, const std::string& application, std::int32_t protocol,
                               const FirewallRuleSpec& spec) {
  if (name.empty()) return Fail(msg::kEmptyName);
  OpenPolicy open(policy);
  if (auto opened = open.Open(); !opened) return tl::unexpected(opened.error());
  std::int32_t profiles = spec.Profiles;
  // The mask is fetched now and stored in the rule as a number, so a later change of the current
  // profile types does not alter the rule.
  if (profiles == 0) {
    auto current = policy.CurrentProfileTypes();
    if (!current) return Wrap(msg::kGetCurrentProfiles, current.error());
    profiles = *current;
  }
  auto exists = open.ExistsByName(name);
  if (!exists) return tl::unexpected(exists.error());
  if (*exists) return Fail(msg::kExistsByName);

  Rule rule;
  rule.Name = name;
  rule.Description = description;
  rule.Applicationname = application;
  rule.ServiceName = spec.ServiceName;
  rule.Protocol = protocol;
  rule.IcmpTypesAndCodes = spec.IcmpTypesAndCodes;
  rule.LocalPorts = spec.LocalPorts;
  rule.RemotePorts = spec.RemotePorts;
  rule.LocalAddresses = spec.LocalAddresses;
  rule.RemoteAddresses = spec.RemoteAddresses;
  // 0 means not given; the rule then keeps the direction it was constructed with.
  if (spec.Direction != 0) rule.Direction = spec.Direction;
  rule.Enabled = spec.Enabled;
  rule.Grouping = group;
  rule.Profiles = profiles;
  rule.Action = kActionAllow;
  rule.EdgeTraversal = spec.EdgeTraversal;
  if (auto added = policy.Add(rule); !added) return Wrap(msg::kAddRule, added.error());
  return true;
}

}  // namespace quorvel::sys::firewall
