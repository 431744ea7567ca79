#include "platform/children.h"

#include <map>
#include <mutex>
#include <utility>

namespace quorvel::platform {
namespace {

struct Registry {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<ChildProcess>> by_role;
};

Registry& TheRegistry() {
  static Registry r;
  return r;
}

}  // namespace

void SetChild(const std::string& role, std::shared_ptr<ChildProcess> child) {
  auto& r = TheRegistry();
  std::shared_ptr<ChildProcess> old;  // released outside the lock: its destructor may reap
  std::lock_guard lk(r.mu);
  old = std::exchange(r.by_role[role], std::move(child));
}

std::shared_ptr<ChildProcess> GetChild(const std::string& role) {
  auto& r = TheRegistry();
  std::lock_guard lk(r.mu);
  auto it = r.by_role.find(role);
  return it == r.by_role.end() ? nullptr : it->second;
}

void KillChildren(const std::vector<std::string>& roles_in_order) {
  for (const auto& role : roles_in_order) {
    // Killed outside the registry lock: Kill waits for the child to end.
    if (auto child = GetChild(role)) child->Kill();
  }
}

}  // namespace quorvel::platform
