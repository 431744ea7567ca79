#pragma once
// gleand ends itself when the process that started it is gone.
#include <cstdint>
#include <functional>
#include <stop_token>

#include "util/base/clock.h"

namespace quorvel::gleand {

struct ParentWatchHooks {
  std::function<bool(std::int64_t pid)> process_exists;
  std::function<void(int status)> exit_process;  // does not return in the service
};

// Every 2 seconds until stop is requested: when ppid > 0 and no such process exists, calls
// exit_process(0). A ppid of 0 or less disables the check.
void ParentWatch(std::int64_t ppid, Clock& clock, const ParentWatchHooks& hooks, std::stop_token stop);

// The hooks of the real service: the platform's process test, and an immediate end of the
// program that abandons requests in progress.
ParentWatchHooks SystemParentWatchHooks();

}  // namespace quorvel::gleand
