#pragma once
// The firewall policy as the rule operations see it: the platform's rule collection. One
// operation opens it, makes its calls and closes it; no other operation on the same collection
// runs in between, also in another process.
#include <cstdint>
#include <string>
#include <vector>

#include "sys/firewall/rule.h"
#include "util/base/error.h"

namespace quorvel::sys::firewall {

class RulePolicy {
 public:
  virtual ~RulePolicy() = default;

  virtual Expected<void> Open() = 0;
  virtual void Close() = 0;

  // The profile types (bit mask) in effect now.
  virtual Expected<std::int32_t> CurrentProfileTypes() = 0;
  // The name of every rule, in the collection's order; a rule without a text name gives "".
  virtual Expected<std::vector<std::string>> RuleNames() = 0;
  // Adds the rule at the end; a rule of the same name is not looked for.
  virtual Expected<void> Add(const Rule& rule) = 0;
  // Removes the first rule of exactly that name; nothing when none bears it.
  virtual Expected<void> Remove(const std::string& name) = 0;
};

}  // namespace quorvel::sys::firewall
