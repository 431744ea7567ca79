#pragma once
// Applies change-record files: the names of created, modified and renamed files are indexed,
// a renamed file whose row exists keeps its row (and extracted text) under the new name, and a
// deleted file is left to the next full run.
//
// Used by the change-record task alone; PendingContentCount is its counter.
#include <cstdint>
#include <string>

#include "datastore/stores.h"
#include "search/fileindex/index_single_file_name.h"
#include "service/config/setup.h"

namespace quorvel::fileindex::increment {

class ChangeRecords {
 public:
  struct Deps {
    const datastore::Stores& stores;
    config::Setup& setup;
    IndexSingleFileName& single;
  };

  explicit ChangeRecords(Deps deps) : deps_(deps) {}

  // Applies every line of one change-record file in order. A line whose change fails (a store
  // failure) is logged and the next line applied.
  void ProcessFilesChangeRecord(const std::string& path);

  void ProcessOpCreate(const std::string& path);
  void ProcessOpModify(const std::string& path);
  // A rename whose old path is indexed and gone keeps its row: under the new path when the
  // extension stays and the new path is admitted; otherwise the old row goes and the new path
  // is indexed as any new file.
  void ProcessOpRename(const std::string& new_path, const std::string& old_path);

  // Files whose rows were written since the content indexer was last woken.
  std::int64_t PendingContentCount() const { return pending_content_; }
  void ResetPendingContentCount() { pending_content_ = 0; }

 private:
  void IndexCounted(const std::string& path);

  Deps deps_;
  std::int64_t pending_content_ = 0;
};

}  // namespace quorvel::fileindex::increment
