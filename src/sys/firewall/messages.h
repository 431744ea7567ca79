#pragma once
// Failure texts of the firewall rule operations; most are followed by the underlying error text.
namespace quorvel::sys::firewall::msg {

inline constexpr const char* kEmptyName = "empty FW Rule name, name is mandatory";
inline constexpr const char* kCreatePolicy = "failed to create FwPolicy Object: ";
inline constexpr const char* kGetCurrentProfiles = "failed to get CurrentProfiles: ";
inline constexpr const char* kGetRules = "failed to get Rules: ";
inline constexpr const char* kExistsByName = "firewallRule Exists By Name";
inline constexpr const char* kAddRule = "error adding Rule: ";
inline constexpr const char* kRemoveRule = "error removing Rule: ";

// The rule file's own failures, which follow the texts above.
inline constexpr const char* kNoFolder =
    "no folder for the firewall rules: set QUORVEL_FIREWALL_DIR, XDG_CONFIG_HOME or HOME";
inline constexpr const char* kNotRuleFile = "not a firewall rule file";

}  // namespace quorvel::sys::firewall::msg
