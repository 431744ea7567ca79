#include "search/fileindex/common/start.h"

#include "util/common/spawn.h"

namespace quorvel::fileindex::common {

std::vector<std::jthread> Start(Deps deps) {
  // The weekly schedule, change-record and interval-timer tasks start here, in that order,
  // before the coordinator. Each adds its first-run queue with AddPreparedObserver; a queue
  // added after the coordinator told the observers still gets its value.

  // Registered before the coordinator's task starts, so that no run misses a step.
  deps.index.SetSteps(
      RunSteps{.configSync = &deps.config_sync, .indexClean = &deps.index_clean, .content = &deps.content});
  std::vector<std::jthread> tasks;
  if (deps.change_records) tasks.push_back(Spawn("change-records", deps.change_records));
  tasks.push_back(Spawn("index-schedule", [&schedule = deps.schedule](std::stop_token stop) { schedule.Start(stop); }));
  tasks.push_back(Spawn("index-timer", [&timer = deps.timer](std::stop_token stop) { timer.Start(stop); }));
  tasks.push_back(Spawn("index-run", [&index = deps.index](std::stop_token stop) { index.Start(stop); }));
  tasks.push_back(Spawn("index-content", [&content = deps.content](std::stop_token stop) { content.Start(stop); }));
  return tasks;
}

}  // namespace quorvel::fileindex::common
