#pragma once
// The helper programs scoutd has started, by role ("gleand", "vellumd", "lensd", "watchd"), so
// that the parent watch can end them all without knowing their owners. One per process, as the
// children are: the watch must reach them even while their owners are busy or being torn down.
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"

namespace quorvel::platform {

// Replaces the handle of a role as a whole; a null handle clears it.
void SetChild(const std::string& role, std::shared_ptr<ChildProcess> child);

// The handle of a role, null when none was set.
std::shared_ptr<ChildProcess> GetChild(const std::string& role);

// Kills the children of these roles, one after the other in this order, skipping roles that have
// no child; a failure to kill one does not stop the others.
void KillChildren(const std::vector<std::string>& roles_in_order);

}  // namespace quorvel::platform
