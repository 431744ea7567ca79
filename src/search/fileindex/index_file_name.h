#pragma once
// The name indexer: walks the run's folders depth-first in name order and writes one t_file row
// for each new or changed file whose extension is a name type of the run, and for each folder
// when folders are indexed. Entries are handed to the workers in groups of kEntriesPerJob (in
// walk order): a worker reads each entry's file status and asks the store about the whole group
// in one query per category, so an unchanged entry costs one file-status call and a share of a
// read; rows go through the indexer's own BatchRun.
//
// Only regular files and real folders get rows (a FIFO or device named like a document would
// stall its extraction later); a link is neither, so links are never indexed nor followed; a
// folder reached a second time (a bind mount of an ancestor) is not entered again; names that
// are not UTF-8 are skipped.
//
// One walk at a time: CheckFileName is called by the run's thread only. The walk's state below
// is touched by that thread alone, except where a member says otherwise.
#include <atomic>
#include <exception>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "search/fileindex/batch_run.h"
#include "search/fileindex/folder_reader.h"
#include "search/fileindex/indexer_deps.h"
#include "search/fileindex/walk_settings.h"
#include "search/fileindex/walk_workers.h"
#include "service/config/config.h"

namespace quorvel::fileindex {

class IndexFileName {
 public:
  // Entries in one worker job; entries at most handed over and not yet examined (the walk waits
  // for room beyond that); entries handed over between two full waits (each followed by the
  // periodic flush).
  static constexpr std::size_t kEntriesPerJob = 64;
  static constexpr std::size_t kMaxRunningWorkers = 1024;
  static constexpr std::int64_t kMaxStartedWorkers = 10000;
  // Rows queued and not yet handed to a flush beyond which the walk waits for the writes.
  static constexpr std::int32_t kMaxUnwrittenRows = 10000;

  struct Deps {
    IndexerDeps indexer;
    config::ConfigTable& config;  // t_folder: when each folder was last walked
    std::size_t worker_threads = 16;
  };

  explicit IndexFileName(Deps deps);

  // Walks every folder of settings.IncludeFolders that was not walked within the last second
  // and records when; returns when every row of the walk has been written. A store failure
  // throws StoreError and ends the walk.
  void CheckFileName(WalkSettings settings);

 private:
  void IndexFolderInternal(FolderHandle& folder_handle, std::string folder);
  struct PendingEntry {
    std::string path;
    bool is_folder = false;
  };
  void MergeFile(std::string path, bool is_folder);
  // Hands the gathered entries to a worker, waiting first while the workers hold too many.
  void HandOver();
  void Examine(const std::vector<PendingEntry>& entries);
  // Once more than kBatchSize rows wait: has them written (queues past 100 statements) behind
  // the walk, one flush at a time, so that walking and writing overlap.
  void FlushBehind();
  // Waits for every worker; a failure of one of them (or of a flush) is thrown here.
  void WaitWorkers();
  void RecordFailure(const std::exception& e);
  void ThrowFailure();

  static constexpr std::int32_t kBatchSize = 100;

  Deps deps_;
  BatchRun batch_;
  WalkSettings settings_;                  // of the current walk; workers only read it
  WalkWorkers* workers_ = nullptr;         // during CheckFileName only
  WalkWorkers* flusher_ = nullptr;         // the periodic flushes; during CheckFileName only
  std::set<FolderIdentity> visited_;       // folders entered in the current walk
  std::vector<PendingEntry> gathered_;     // entries not yet handed to a worker
  std::atomic<std::int32_t> counter_{0};   // row statements queued since the last flush began (workers add)
  std::int64_t started_workers_ = 0;       // entries handed over (or gathered) since the last wait
  std::int64_t progress_print_checker_ = 0;
  // For the log only; grow for the life of the indexer.
  std::int64_t index_name_count_ = 0;
  std::int64_t all_file_count_ = 0;

  std::mutex failure_mu_;
  std::optional<std::string> worker_failure_;  // the first store failure of a worker or a flush
};

}  // namespace quorvel::fileindex
