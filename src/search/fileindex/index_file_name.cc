#include "search/fileindex/index_file_name.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <fstream>
#include <utility>

#include "datastore/file_cati.h"
#include "global/in_flight.h"
#include "search/fileindex/file_row.h"
#include "search/fileindex/index_messages.h"
#include "search/fileindex/name_rules.h"
#include "service/config/folders.h"
#include "util/common/file_ext.h"
#include "util/log/log.h"

namespace quorvel::fileindex {
namespace {

std::int64_t UnixSeconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

bool Holds(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The process's thread count, for the progress log.
std::string ThreadCount() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return line.substr(8);
  }
  return "?";
}

}  // namespace

IndexFileName::IndexFileName(Clock& clock, std::size_t worker_threads)
    : Batch(GetBatchRun()), clock_(clock), worker_threads_(std::max<std::size_t>(1, worker_threads)) {}

void IndexFileName::SetUp(const config::SetupConfig& setup, const std::vector<std::string>& custom_folders,
                          const std::vector<std::string>& custom_types) {
  ExcludeFolders = setup.ExcludeFolders;
  IncludeContentTypes = setup.IncludeContentTypes;
  IncludeFolder = setup.IncludeFolder;
  AppendTypes = setup.AppendTypes;

  IncludeNameTypes = custom_types.empty() ? setup.IncludeNameTypes : custom_types;
  IncludeNameTypesMap.clear();
  IncludeNameTypesCatiMap.clear();
  for (const auto& t : IncludeNameTypes) {
    IncludeNameTypesMap[t] = t;
    IncludeNameTypesCatiMap[t] = datastore::GetCatiByExt(t, AppendTypes);
  }

  if (!custom_folders.empty()) {
    IncludeFolders = custom_folders;
  } else {
    IncludeFolders = setup.DefaultFolders;
    for (const auto& f : setup.IncludeFolders) {
      if (!Holds(IncludeFolders, f)) IncludeFolders.push_back(f);
    }
  }
}

void IndexFileName::CheckFileName() {
  WalkWorkers workers(worker_threads_);
  workers_ = &workers;
  struct Detach {
    IndexFileName* self;
    ~Detach() { self->workers_ = nullptr; }
  } detach{this};

  for (const auto& folder : IncludeFolders) {
    const std::int64_t now = UnixSeconds(clock_.Now());
    const std::int64_t last = config::GetIndexedTime(folder);
    LOGD(msg::kTimeIndex, last);
    LOGD(msg::kCheckDiskFrom, folder);
    if (now - last < 1) {
      LOGD(msg::kCheckDiskNoNeed, folder);
      continue;
    }
    Counter = 0;
    visited_.clear();
    if (auto root = FolderHandle::OpenRoot(folder)) {
      visited_.insert(root->Identity());
      IndexFolderInternal(*root, folder);
    } else {
      LOGE(msg::kIndexFolderInternal, root.error());
    }
    WaitWorkers();
    WgCounter = 0;
    Counter = 0;
    Batch->Flush(0);
    config::UpdateIndexTime(folder, now);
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
    global::WaitReq(clock_);
    std::string path = folder + entry.name;
    if (!IsValidUtf8(entry.name)) {
      LOGD(msg::kNotUtf8, path);
      continue;
    }
    if (!entry.is_folder) {
      MergeFile(std::move(path), false);
      continue;
    }
    if (ignoreFolder(path + "/", ExcludeFolders)) continue;
    auto child = folder_handle.OpenChild(entry.name, path);
    if (child && visited_.count(child->Identity()) != 0) {
      LOGD(msg::kFolderSeen, path);
      continue;
    }
    if (IncludeFolder) MergeFile(path, true);
    if (!child) {
      LOGE(msg::kIndexFolderInternal, child.error());
      continue;
    }
    visited_.insert(child->Identity());
    IndexFolderInternal(*child, path);
  }
}

void IndexFileName::MergeFile(std::string path, bool is_folder) {
  ++WgCounter;
  workers_->Start([this, path = std::move(path), is_folder] { Examine(path, is_folder); });
  if (WgCounter <= kMaxStartedWorkers && workers_->Unfinished() <= kMaxRunningWorkers) return;

  WaitWorkers();
  if (Counter > BatchSize) {
    IndexNameCount += Counter;
    LOGD(msg::kIndexNameCount, IndexNameCount);
    Batch->Flush(100);
    Counter = 0;
  }
  AllFileCounterPrintChecker += WgCounter;
  AllFileCount += WgCounter;
  if (AllFileCounterPrintChecker > 10000) {
    AllFileCounterPrintChecker = 0;
    LOGD(msg::kAllFileCount, AllFileCount);
    LOGD(msg::kTaskCount, ThreadCount());
  }
  WgCounter = 0;
}

void IndexFileName::WaitWorkers() {
  workers_->WaitAll();
  std::lock_guard lock(failure_mu_);
  if (worker_failure_) throw StoreError(*std::exchange(worker_failure_, std::nullopt));
}

void IndexFileName::Examine(const std::string& path, bool is_folder) {
  try {
    std::string cati(datastore::FileCati::kFolder);
    std::string ext = bean::kFolderExt;
    if (!is_folder) {
      auto found = common::GetFileExtCustom(path, IncludeNameTypesMap);
      if (!found || badDocfile(path)) return;
      ext = *found;
      auto it = IncludeNameTypesCatiMap.find(Lower(*found));
      cati = it == IncludeNameTypesCatiMap.end() ? "" : it->second;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (is_folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return;
    if (cati.empty()) return;

    const std::string id = RowId(path);
    if (IsExist(id, st.st_mtim.tv_sec, cati)) return;
    NameEntry entry{path, is_folder, ext, static_cast<std::int64_t>(st.st_size), st.st_mtim.tv_sec};
    if (!BatchIndexName(*Batch, IndexFileInternalWithName(entry, IncludeContentTypes), cati)) return;
    ++Counter;
  } catch (const std::exception& e) {
    LOGE(msg::kRowCheckFailed, path, e);
    std::lock_guard lock(failure_mu_);
    if (!worker_failure_) worker_failure_ = e.what();
  }
}

}  // namespace quorvel::fileindex
