#pragma once
// The start of the indexing tasks; the service's composition root calls it once, after the
// category stores are open, and owns the tasks it returns.
#include <functional>
#include <stop_token>
#include <thread>
#include <vector>

#include "search/fileindex/common_index.h"
#include "search/fileindex/index_file_content.h"

namespace quorvel::fileindex::common {

struct Deps {
  CommonIndex& index;
  IndexFileContent& content;
  std::function<void(std::stop_token)> change_records;  // the change-record task's body; none: not started
};

// Registers the content step with the coordinator, then starts the coordinator's and the
// content indexer's tasks and returns at once. Destroying the tasks asks them to stop and waits
// for them; the deps members must outlive the tasks.
std::vector<std::jthread> Start(Deps deps);

}  // namespace quorvel::fileindex::common
