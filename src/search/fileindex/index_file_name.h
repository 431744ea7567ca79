#pragma once
// The name indexer: walks the run's folders depth-first in name order and writes one t_file row
// for each new or changed file whose extension is a name type of the run, and for each folder
// when folders are indexed. Each entry is examined by a worker; rows go through the indexer's
// own BatchRun.
//
// Only regular files and real folders get rows (a FIFO or device named like a document would
// stall its extraction later); a link is neither, so links are never indexed nor followed; a
// folder reached a second time (a bind mount of an ancestor) is not entered again; names that
// are not UTF-8 are skipped.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "datastore/type_info.h"
#include "search/fileindex/batch_run.h"
#include "search/fileindex/folder_reader.h"
#include "search/fileindex/walk_workers.h"
#include "service/config/setup_config.h"
#include "util/common/clock.h"

namespace quorvel::fileindex {

class IndexFileName {
 public:
  // Workers at most running at once, and started between two full waits.
  static constexpr std::size_t kMaxRunningWorkers = 200;
  static constexpr std::int64_t kMaxStartedWorkers = 10000;

  explicit IndexFileName(Clock& clock = RealClock(), std::size_t worker_threads = 16);

  // Replaces every setting from the run's copy of the setup and its custom lists (empty: the
  // setup's own folders and types).
  void SetUp(const config::SetupConfig& setup, const std::vector<std::string>& custom_folders,
             const std::vector<std::string>& custom_types);

  // Walks every folder of IncludeFolders that was not walked within the last second and records
  // when; returns when every row of the walk has been written. A store failure throws
  // StoreError and ends the walk.
  void CheckFileName();

  std::atomic<std::int32_t> Counter{0};  // row statements queued since the last flush
  std::int32_t BatchSize = 100;
  std::unique_ptr<BatchRun> Batch;

  std::vector<std::string> IncludeFolders;
  std::vector<std::string> ExcludeFolders;
  std::vector<std::string> IncludeNameTypes;
  std::map<std::string, std::string> IncludeNameTypesMap;      // name type -> itself
  std::map<std::string, std::string> IncludeNameTypesCatiMap;  // name type -> its category
  std::vector<std::string> IncludeContentTypes;
  bool IncludeFolder = false;
  datastore::AppendTypes AppendTypes;

  // For the log only; grow for the life of the process.
  std::int64_t IndexNameCount = 0;
  std::int64_t AllFileCount = 0;

 private:
  void IndexFolderInternal(FolderHandle& folder_handle, std::string folder);
  void MergeFile(std::string path, bool is_folder);
  void Examine(const std::string& path, bool is_folder);
  // Waits for every worker; a failure of one of them is thrown here.
  void WaitWorkers();

  Clock& clock_;
  std::size_t worker_threads_;
  WalkWorkers* workers_ = nullptr;         // during CheckFileName only
  std::set<FolderIdentity> visited_;       // folders entered in the current walk
  std::int64_t WgCounter = 0;              // workers started since the last wait
  std::int64_t AllFileCounterPrintChecker = 0;

  std::mutex failure_mu_;
  std::optional<std::string> worker_failure_;  // the first store failure of a worker
};

}  // namespace quorvel::fileindex
