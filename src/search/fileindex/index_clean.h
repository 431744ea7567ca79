#pragma once
// Removal of vanished files, beside the walk of a full run: drops the text of rows that are gone,
// then pages through every row of a category and deletes the row and text of each file whose
// status says it no longer exists. A file that exists but cannot be examined now (access denied,
// a disconnected disk, an I/O error) keeps its row, its text and its tags.
// Used by one run at a time.
#include <cstdint>
#include <string>
#include <string_view>

#include "bean/file_info.h"
#include "search/fileindex/batch_run.h"
#include "search/fileindex/indexer_deps.h"
#include "search/fileindex/run_steps.h"

namespace quorvel::fileindex {

class IndexClean final : public IndexCleanStep {
 public:
  static constexpr int kPage = 1000;

  explicit IndexClean(IndexerDeps deps) : deps_(deps), batch_(deps.stores) {}

  // A store failure throws StoreError and ends the clean-up of that category.
  void CheckIndex(std::string_view cati) override;

  // Deletes the row and the text of id, in a transaction of its own.
  void BatchDelete(const std::string& id, std::string_view cati);

 private:
  IndexerDeps deps_;
  BatchRun batch_;
};

// Up to limit rows (id, internal_id, modify_time, ext) of the category whose internal_id is at
// least start, in ascending internal_id order. The total means nothing.
bean::FileInfoList SearchAll(const datastore::Stores& stores, std::int64_t start, std::int64_t limit,
                             std::string_view cati);

}  // namespace quorvel::fileindex
