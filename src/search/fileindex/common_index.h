#pragma once
// The index coordinator: waits for the start signal, makes the first full run when none has
// completed, tells the first-run observers, then carries out one run per accepted request. Only
// one run is active at a time; a request made meanwhile is refused.
//
// A run: reconcile the setup (full runs), remove vanished files beside the walk (full runs),
// walk and index names, then find duplicates and extract content side by side, then record the
// completion ("AlreadyFullRun", "LastFinishTime") and truncate every store's write-ahead log.
// A failure inside a run is logged and ends that run (without recording its completion); the
// coordinator goes on with the next request.
//
// Locks: l_ guards the request (custom lists, full-run flag) and the steps; the run type is
// tested and set under it. It is never held during a run, and is taken before a queue's or a
// store's lock.
#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "global/start_signal.h"
#include "search/fileindex/index_duplicate.h"
#include "search/fileindex/index_file_name.h"
#include "search/fileindex/index_phase.h"
#include "search/fileindex/index_queues.h"
#include "search/fileindex/run_steps.h"
#include "search/fileindex/run_types.h"
#include "service/config/config.h"
#include "service/config/setup.h"
#include "util/base/error.h"

namespace quorvel::fileindex {

class CommonIndex {
 public:
  struct Deps {
    IndexerDeps indexer;
    config::ConfigTable& config;
    config::Setup& setup;
    IndexQueues& queues;
    global::StartSignal& start;
    std::size_t walk_threads = 16;
  };

  explicit CommonIndex(Deps deps);
  CommonIndex(const CommonIndex&) = delete;
  CommonIndex& operator=(const CommonIndex&) = delete;

  // Registers the steps that other indexers provide; a null step is skipped in every run.
  void SetSteps(RunSteps steps);

  // Asks for a run of run_type over folders and types (both empty: a full run over the setup's
  // own). Refused with "正在运行其他索引" while a run is active or asked for.
  Expected<void> NeedIndex(std::int32_t run_type, std::vector<std::string> folders,
                           std::vector<std::string> types);

  // The coordinator's task body; returns only when stop is requested.
  void Start(std::stop_token stop);

  // Type of the active run; IndexTypeIdle when none.
  std::int32_t IndexType() const { return index_type_.load(); }

  // The current phase of indexing.
  std::string Phase() const { return phase_.Get(); }

  // Unix seconds of the end of the last run: cached, loaded on first use from "LastFinishTime"
  // (text that is no number gives 0 and is read again on the next call).
  std::int64_t GetLastFinishTime();

 private:
  void PerformRun(const std::stop_token& stop);
  void Run(const std::stop_token& stop);
  void ContentStep(ContentIndexStep* content, const std::stop_token& stop);

  Deps deps_;
  IndexFileName file_name_;
  IndexDuplicate duplicate_;
  IndexPhase phase_;
  std::atomic<std::int32_t> index_type_{IndexTypeIdle};
  std::atomic<std::int64_t> last_finish_time_{0};

  std::shared_mutex l_;
  std::vector<std::string> custom_index_folder_;
  std::vector<std::string> custom_index_file_type_;
  bool is_full_run_ = false;
  RunSteps steps_;
};

}  // namespace quorvel::fileindex
