/*
 * Polls a process id every two seconds and, once it names no process, kills the helper programs
 * before ending its own process through the callback.
 */
#include "parent_watch.h"

#include <string>
#include <vector>

#include "platform/children.h"
#include "platform/process.h"

namespace quorvel::scoutd {

void WatchParent(int ppid, Clock& clock, const std::function<void(int)>& exit_process) {
  for (;;) {
    clock.SleepFor(std::chrono::seconds(2));
    if (ppid <= 0 || platform::ProcessExists(ppid)) continue;
    platform::KillChildren(std::vector<std::string>(std::begin(kChildRoles), std::end(kChildRoles)));
    exit_process(0);
    return;
  }
}

}  // namespace quorvel::scoutd
