#include "search/fileindex/common/start.h"

#include <mutex>
#include <thread>
#include <vector>

#include "search/fileindex/common_index.h"
#include "search/fileindex/index_file_content.h"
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
    IndexFileContent& content = GetIndexFileContent();
    // Registered before the coordinator's task starts, so that no run misses the content step.
    index.SetSteps(RunSteps{.content = &content});
    Tasks().push_back(Spawn("index-run", [&index](std::stop_token stop) { index.Start(stop); }));
    Tasks().push_back(Spawn("index-content", [&content](std::stop_token stop) { content.Start(stop); }));
  });
}

}  // namespace quorvel::fileindex::common
