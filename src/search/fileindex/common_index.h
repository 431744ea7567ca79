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
// Locks: `l` guards IndexType's test-and-set, the custom lists, IsFullRun and the steps. It is
// never held during a run, and is taken before a queue's or a store's lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "search/fileindex/index_duplicate.h"
#include "search/fileindex/index_file_name.h"
#include "search/fileindex/run_steps.h"
#include "search/fileindex/run_types.h"
#include "util/common/clock.h"
#include "util/common/error.h"

namespace quorvel::fileindex {

class CommonIndex {
 public:
  explicit CommonIndex(Clock& clock = RealClock(), std::size_t walk_threads = 16);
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
  std::atomic<std::int32_t> IndexType{IndexTypeIdle};

  fileindex::IndexFileName& NameIndexer() { return *fileName_; }
  fileindex::IndexDuplicate& DuplicateIndexer() { return *duplicate_; }

 private:
  void PerformRun(const std::stop_token& stop);
  void Run(const std::stop_token& stop);
  void ContentStep(ContentIndexStep* content, const std::stop_token& stop);

  Clock& clock_;
  std::unique_ptr<fileindex::IndexFileName> fileName_;
  std::unique_ptr<fileindex::IndexDuplicate> duplicate_;

  std::shared_mutex l;
  std::vector<std::string> CustomIndexFolder;
  std::vector<std::string> CustomIndexFileType;
  bool IsFullRun = false;
  RunSteps steps_;
};

// The one coordinator of the process, made on first call.
CommonIndex& GetCommonIndex();

// Unix seconds of the end of the last run: cached, loaded on first use from "LastFinishTime"
// (text that is no number gives 0 and is read again on the next call).
std::int64_t GetLastFinishTime();

// Forgets the cached value, as at process start. For tests.
void ResetLastFinishTime();

}  // namespace quorvel::fileindex
