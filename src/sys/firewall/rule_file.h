#pragma once
// The rule collection of this platform, which has no firewall policy object: a JSON file,
//   {"CurrentProfileTypes": 2, "Rules": [{"Name": "...", "Protocol": 6, ...}, ...]}
// whose rules carry the properties of Rule. No packet filter of the system is changed.
//
// Every change rewrites the whole file atomically, owner-only; what the file holds beyond the
// rules' names is kept as it is. While an operation has the collection open, an exclusive lock
// on its folder keeps every other operation out, in this process and in others.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sys/firewall/rule_policy.h"

namespace quorvel::sys::firewall {

inline constexpr const char* kRuleFileName = "firewall-rules.json";
// The profile types in effect when the file names none: a desktop on its own network, the
// private profile.
inline constexpr std::int32_t kDefaultProfileTypes = 2;

// The folder of the rule file: $QUORVEL_FIREWALL_DIR when set, else $XDG_CONFIG_HOME/quorvel
// (when absolute), else <home folder>/.config/quorvel; empty when none can be determined.
std::string RuleFolder();

class RuleFile : public RulePolicy {
 public:
  // The collection in "firewall-rules.json" of folder, which Open creates when missing; an
  // empty folder makes Open fail.
  explicit RuleFile(const std::string& folder);
  ~RuleFile() override;
  RuleFile(const RuleFile&) = delete;
  RuleFile& operator=(const RuleFile&) = delete;

  const std::string& Path() const { return path_; }

  Expected<void> Open() override;
  void Close() override;
  Expected<std::int32_t> CurrentProfileTypes() override;
  Expected<std::vector<std::string>> RuleNames() override;
  Expected<void> Add(const Rule& rule) override;
  Expected<void> Remove(const std::string& name) override;

 private:
  // The file's document; a missing file gives an empty collection.
  Expected<nlohmann::ordered_json> Load() const;
  Expected<void> Store(const nlohmann::ordered_json& doc) const;

  std::string folder_;
  std::string path_;
  int lock_fd_ = -1;  // the folder, locked, while open
};

}  // namespace quorvel::sys::firewall
