/*
 * Walks the include folders and queues rows for new or changed entries. The calling thread reads
 * the folders and gathers entries in MergeFile, a pool of workers checks them in Examine and fills
 * batch_, and a separate flusher writes the rows while the walk goes on. Exceptions in the pools
 * are recorded and thrown again on the walking thread by ThrowFailure. The walk's state lives in
 * members without a lock, so one CheckFileName may run at a time.
 */
#include "search/fileindex/index_file_name.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <string_view>
#include <utility>

#include "datastore/file_cati.h"
#include "search/fileindex/entry_row.h"
#include "search/fileindex/file_row.h"
#include "search/fileindex/index_messages.h"
#include "search/fileindex/name_rules.h"
#include "util/base/unix_time.h"
#include "util/common/file_ext.h"
#include "util/log/log.h"

namespace quorvel::fileindex {
namespace {

// The process's thread count, for the progress log.
std::string ThreadCount() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return line.substr(8);
  }
  return "?";
}

}  // namespace

IndexFileName::IndexFileName(Deps deps) : deps_(std::move(deps)), batch_(deps_.indexer.stores) {
  // A setting of 0 still gives one worker, without which no entry would be examined.
  deps_.worker_threads = std::max<std::size_t>(1, deps_.worker_threads);
}

void IndexFileName::CheckFileName(WalkSettings settings) {
  settings_ = std::move(settings);
  WalkWorkers flusher(1);
  WalkWorkers workers(deps_.worker_threads);
  workers_ = &workers;
  flusher_ = &flusher;
  // Declared after both pools, so it is destroyed first, also when an exception leaves the loop;
  // the members then never point to a destroyed pool.
  struct Detach {
    IndexFileName* self;
    ~Detach() {
      self->workers_ = nullptr;
      self->flusher_ = nullptr;
    }
  } detach{this};

  for (const auto& folder : settings_.IncludeFolders) {
    // Taken before the walk and stored after it, so a change made during the walk is later than
    // the stored time.
    const std::int64_t now = UnixSeconds(deps_.indexer.clock.Now());
    const std::int64_t last = deps_.config.GetIndexedTime(folder);
    LOGD(msg::kTimeIndex, last);
    LOGD(msg::kCheckDiskFrom, folder);
    // Skips a folder whose stored time is this very second or lies ahead of the clock: 100 against
    // 100 is skipped, 101 against 100 is walked.
    if (now - last < 1) {
      LOGD(msg::kCheckDiskNoNeed, folder);
      continue;
    }
    counter_ = 0;
    visited_.clear();
    gathered_.clear();  // left by a walk that a failure ended
    if (auto root = FolderHandle::OpenRoot(folder)) {
      visited_.insert(root->Identity());
      IndexFolderInternal(*root, folder);
    } else {
      LOGE(msg::kIndexFolderInternal, root.error());
    }
    // The order matters: the workers queue rows, so they finish first, then a flush under way,
    // whose failure the second check picks up. The final flush writes the rest. A failed check or
    // write throws before UpdateIndexTime, so the old time stays.
    WaitWorkers();
    flusher_->WaitAll();
    ThrowFailure();
    started_workers_ = 0;
    counter_ = 0;
    batch_.Flush(0);
    deps_.config.UpdateIndexTime(folder, now);
    LOGD(msg::kCheckDiskDone, folder);
  }
}

void IndexFileName::IndexFolderInternal(FolderHandle& folder_handle, std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  auto entries = folder_handle.ReadEntries(folder);
  if (!entries) {
    LOGE(msg::kIndexFolderInternal, entries.error());
    return;
  }
  for (const FolderEntry& entry : *entries) {
    deps_.indexer.in_flight.WaitReq(deps_.indexer.clock);
    std::string path = folder + entry.name;
    // For a folder this leaves out everything below it as well.
    if (!IsValidUtf8(entry.name)) {
      LOGD(msg::kNotUtf8, path);
      continue;
    }
    if (!entry.is_folder) {
      MergeFile(std::move(path), false);
      continue;
    }
    if (ignoreFolder(path + "/", settings_.ExcludeFolders)) continue;
    auto child = folder_handle.OpenChild(entry.name, path);
    // Ends loops and double visits when one folder is reachable by two paths. It comes before
    // MergeFile, so the second path gets no row either.
    if (child && visited_.count(child->Identity()) != 0) {
      LOGD(msg::kFolderSeen, path);
      continue;
    }
    if (settings_.IncludeFolder) MergeFile(path, true);
    // Tested only now, so a folder that cannot be opened still gets its own row when folders are
    // included.
    if (!child) {
      LOGE(msg::kIndexFolderInternal, child.error());
      continue;
    }
    visited_.insert(child->Identity());
    IndexFolderInternal(*child, path);
  }
}

void IndexFileName::MergeFile(std::string path, bool is_folder) {
  ++started_workers_;
  gathered_.push_back({std::move(path), is_folder});
  if (gathered_.size() >= kEntriesPerJob) {
    HandOver();
    FlushBehind();
  }
  // Entries are counted here, not threads. Past the limit the walk waits for all of them, which
  // bounds the backlog and brings a worker's failure to light before the walk ends.
  if (started_workers_ <= kMaxStartedWorkers) return;

  WaitWorkers();
  progress_print_checker_ += started_workers_;
  all_file_count_ += started_workers_;
  if (progress_print_checker_ > 10000) {
    progress_print_checker_ = 0;
    LOGD(msg::kAllFileCount, all_file_count_);
    LOGD(msg::kTaskCount, ThreadCount());
  }
  started_workers_ = 0;
}

void IndexFileName::HandOver() {
  if (gathered_.empty()) return;
  // The limit is in entries and a job holds kEntriesPerJob of them, hence the division; the 1
  // leaves room for the job started next. A limit of 100 with jobs of 10 would wait for at most 9.
  workers_->WaitUntilAtMost(kMaxRunningWorkers / kEntriesPerJob - 1);
  // The job owns its entries through the exchange, so the walk can refill gathered_ at once
  // without a lock.
  workers_->Start([this, entries = std::exchange(gathered_, {})] { Examine(entries); });
  gathered_.reserve(kEntriesPerJob);
}

void IndexFileName::FlushBehind() {
  if (counter_ <= kBatchSize) return;
  // Normally a busy flusher just means trying again after a later job; above this limit the walk
  // waits, so that unwritten rows cannot pile up in memory.
  if (counter_ > kMaxUnwrittenRows) {
    flusher_->WaitAll();  // the writes fell behind the walk: let them catch up
  } else if (flusher_->Unfinished() != 0) {
    return;  // the rows wait for the next flush
  }
  // Read and reset in one step, so a row that a worker counts at this moment goes to the next
  // round instead of being lost from the count.
  index_name_count_ += counter_.exchange(0);
  LOGD(msg::kIndexNameCount, index_name_count_);
  flusher_->Start([this] {
    try {
      batch_.Flush(100);
    } catch (const std::exception& e) {
      RecordFailure(e);  // the store has logged it
    }
  });
}

void IndexFileName::WaitWorkers() {
  HandOver();
  workers_->WaitAll();
  ThrowFailure();
}

void IndexFileName::RecordFailure(const std::exception& e) {
  std::lock_guard lock(failure_mu_);
  // The first failure is kept; later ones do not replace it.
  if (!worker_failure_) worker_failure_ = e.what();
}

void IndexFileName::ThrowFailure() {
  std::lock_guard lock(failure_mu_);
  // Taken out as it is thrown, so it is reported once and does not end the next walk. Whatever its
  // first type, it leaves here as a StoreError.
  if (worker_failure_) throw StoreError(*std::exchange(worker_failure_, std::nullopt));
}

void IndexFileName::Examine(const std::vector<PendingEntry>& entries) {
  // Views a path in entries or in admitted, which is declared outside the try so that the path
  // still exists in the handler.
  std::string_view at;  // the entry (or first entry of the lookup) a failure names
  // Per category, in walk order: what the rules admit.
  std::map<std::string, std::vector<AdmittedEntry>, std::less<>> admitted;
  try {
    for (const PendingEntry& e : entries) {
      at = e.path;
      if (auto a = Admit(settings_, e.path, e.is_folder)) admitted[a->cati].push_back(std::move(*a));
    }
    for (const auto& [cati, group] : admitted) {
      at = group.front().entry.path;
      std::vector<StoredRowProbe> probes;
      probes.reserve(group.size());
      for (const AdmittedEntry& a : group) probes.push_back({RowId(a.entry.path), a.entry.modify_time});
      // One lookup per category and job instead of one per file. The answers are in the order of
      // the probes, so index i means the same entry in both.
      const std::vector<bool> current = ExistingRows(deps_.indexer.stores, probes, cati);
      for (std::size_t i = 0; i < group.size(); ++i) {
        if (current[i]) continue;
        const EntryRow row = RowOf(group[i], settings_);
        // Counted only when queued; FlushBehind decides by this number when to write.
        if (BatchIndexName(batch_, row.row, row.cati)) ++counter_;
      }
    }
  } catch (const std::exception& e) {
    LOGE(msg::kRowCheckFailed, std::string(at), e);
    RecordFailure(e);
  }
}

}  // namespace quorvel::fileindex
