#pragma once
// Ends scoutd when the process that started it is gone: the user interface passes its own
// process id, and there is no other orderly shut-down.
#include <functional>

#include "util/base/clock.h"

namespace quorvel::scoutd {

// The helper programs scoutd may have started, in the order they are killed.
inline const char* const kChildRoles[] = {"vellumd", "gleand", "lensd", "watchd"};

// Checks every 2 seconds whether ppid is alive (never when ppid <= 0). When it is gone, kills the
// helper programs that were started and calls exit_process(0), which does not return in the service.
void WatchParent(int ppid, Clock& clock, const std::function<void(int)>& exit_process);

}  // namespace quorvel::scoutd
