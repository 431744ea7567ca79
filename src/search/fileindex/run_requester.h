#pragma once
// What a task that asks the coordinator for runs on its own (the weekly schedule, the interval
// timer) uses: the setup it follows, the coordinator, the first-run report it waits for, and the
// clock of its waits. Each is owned by the composition root (or a test) and outlives the task.
#include "search/fileindex/common_index.h"
#include "search/fileindex/index_queues.h"
#include "service/config/setup.h"
#include "util/base/clock.h"

namespace quorvel::fileindex {

struct RunRequesterDeps {
  config::Setup& setup;
  CommonIndex& index;
  FirstRunObservers& first_run;
  Clock& clock;
};

}  // namespace quorvel::fileindex
