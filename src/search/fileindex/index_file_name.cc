#include "search/fileindex/index_file_name.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <fstream>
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
  deps_.worker_threads = std::max<std::size_t>(1, deps_.worker_threads);
}

void IndexFileName::CheckFileName(WalkSettings settings) {
  settings_ = std::move(settings);
  WalkWorkers workers(deps_.worker_threads);
  workers_ = &workers;
  struct Detach {
    IndexFileName* self;
    ~Detach() { self->workers_ = nullptr; }
  } detach{this};

  for (const auto& folder : settings_.IncludeFolders) {
    const std::int64_t now = UnixSeconds(deps_.indexer.clock.Now());
    const std::int64_t last = deps_.config.GetIndexedTime(folder);
    LOGD(msg::kTimeIndex, last);
    LOGD(msg::kCheckDiskFrom, folder);
    if (now - last < 1) {
      LOGD(msg::kCheckDiskNoNeed, folder);
      continue;
    }
    counter_ = 0;
    visited_.clear();
    if (auto root = FolderHandle::OpenRoot(folder)) {
      visited_.insert(root->Identity());
      IndexFolderInternal(*root, folder);
    } else {
      LOGE(msg::kIndexFolderInternal, root.error());
    }
    WaitWorkers();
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
    if (child && visited_.count(child->Identity()) != 0) {
      LOGD(msg::kFolderSeen, path);
      continue;
    }
    if (settings_.IncludeFolder) MergeFile(path, true);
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
  workers_->Start([this, path = std::move(path), is_folder] { Examine(path, is_folder); });
  if (started_workers_ <= kMaxStartedWorkers && workers_->Unfinished() <= kMaxRunningWorkers) return;

  WaitWorkers();
  if (counter_ > kBatchSize) {
    index_name_count_ += counter_;
    LOGD(msg::kIndexNameCount, index_name_count_);
    batch_.Flush(100);
    counter_ = 0;
  }
  progress_print_checker_ += started_workers_;
  all_file_count_ += started_workers_;
  if (progress_print_checker_ > 10000) {
    progress_print_checker_ = 0;
    LOGD(msg::kAllFileCount, all_file_count_);
    LOGD(msg::kTaskCount, ThreadCount());
  }
  started_workers_ = 0;
}

void IndexFileName::WaitWorkers() {
  workers_->WaitAll();
  std::lock_guard lock(failure_mu_);
  if (worker_failure_) throw StoreError(*std::exchange(worker_failure_, std::nullopt));
}

void IndexFileName::Examine(const std::string& path, bool is_folder) {
  try {
    auto entry = RowIfChanged(deps_.indexer.stores, settings_, path, is_folder);
    if (!entry || !BatchIndexName(batch_, entry->row, entry->cati)) return;
    ++counter_;
  } catch (const std::exception& e) {
    LOGE(msg::kRowCheckFailed, path, e);
    std::lock_guard lock(failure_mu_);
    if (!worker_failure_) worker_failure_ = e.what();
  }
}

}  // namespace quorvel::fileindex
