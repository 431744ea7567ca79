/*
 * Polls for the parent process and ends the program once it is gone, reaching time and the system
 * only through the clock and hooks passed in.
 */
#include "parent_watch.h"

#include <chrono>
#include <cstdlib>
#include <limits>

#include "platform/process.h"

namespace quorvel::gleand {

void ParentWatch(std::int64_t ppid, Clock& clock, const ParentWatchHooks& hooks, std::stop_token stop) {
  while (!stop.stop_requested()) {
    clock.SleepFor(std::chrono::seconds(2));
    // Stop is tested again because it may have been requested during the sleep.
    if (ppid <= 0 || stop.stop_requested()) continue;
    if (!hooks.process_exists(ppid)) hooks.exit_process(0);
  }
}

ParentWatchHooks SystemParentWatchHooks() {
  return {
      [](std::int64_t pid) {
        // A number no process id can take names no process.
        return pid <= std::numeric_limits<int>::max() && platform::ProcessExists(static_cast<int>(pid));
      },
      [](int status) { std::_Exit(status); },
  };
}

}  // namespace quorvel::gleand
