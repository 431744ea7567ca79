#pragma once
// Duplicate detection within one category: files whose size occurs more than once get an MD5
// digest (once; the walk clears it when a file changes), then every row's duplicate flag is
// recomputed from the digests. Used by one run at a time.
#include <cstdint>
#include <string>
#include <string_view>

#include "bean/file_info.h"
#include "datastore/stores.h"
#include "search/fileindex/batch_run.h"
#include "search/fileindex/indexer_deps.h"

namespace quorvel::fileindex {

class IndexDuplicate {
 public:
  static constexpr int kPage = 1000;

  explicit IndexDuplicate(IndexerDeps deps);

  // CheckMd5, then UpdateDuplicate. A store failure throws StoreError.
  void CheckDuplicate(std::string_view cati);

  // Computes the missing digests of rows whose size is shared, a page of 1000 rows at a time,
  // each page written in one transaction. A file that cannot be read is passed over.
  void CheckMd5(std::string_view cati);

  // Queues the digest of the row id.
  Expected<void> BatchMd5(const std::string& id, const std::string& digest, std::string_view cati);

  // Clears every duplicate flag and sets it on every row whose non-empty digest occurs in more
  // than one row of size above 0, both in one transaction.
  void UpdateDuplicate(std::string_view cati);

 private:
  IndexerDeps deps_;
  BatchRun batch_;
};

// Up to 1000 rows (id and internal_id) of the category, ascending by internal_id above start,
// whose size above 0 is shared with another row and whose md5 is empty or missing. The total
// means nothing.
bean::FileInfoList CheckNeedMd5(const datastore::Stores& stores, std::string_view cati, std::int64_t start);

}  // namespace quorvel::fileindex
