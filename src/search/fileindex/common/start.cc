#include "search/fileindex/common/start.h"

#include <mutex>
#include <thread>
#include <vector>

#include "search/fileindex/common_index.h"
#include "util/common/spawn.h"

namespace quorvel::fileindex::common {
namespace {

// The indexing tasks live as long as the process: kept here and never destroyed, so that the
// end of the process does not wait for a run.
std::vector<std::jthread>& Tasks() {
  static auto* tasks = new std::vector<std::jthread>();
  return *tasks;
}

}  // namespace

void Start() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The weekly schedule, change-record and interval-timer tasks start here, in that order,
    // before the coordinator. Each adds its first-run queue with AddPreparedObserver; a queue
    // added after the coordinator told the observers still gets its value.

    CommonIndex& index = GetCommonIndex();
    Tasks().push_back(Spawn("index-run", [&index](std::stop_token stop) { index.Start(stop); }));

    // The content indexer starts here, after the coordinator: make it, start its task (which
    // receives on ContentWakeQueue), and register it as the run's content step with
    // index.SetSteps. Until then runs skip the content step.
  });
}

}  // namespace quorvel::fileindex::common
