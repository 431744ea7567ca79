#pragma once
// The t_file row of one file or folder as the name indexers write it, and the lookups that tell
// whether it is already there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bean/file_info.h"
#include "datastore/stores.h"
#include "search/fileindex/batch_run.h"

namespace quorvel::fileindex {

// The id of a path: the cleaned path, i.e. its folder part, "/" and its last element. Every
// writer and every later step builds ids here, so that they always agree.
std::string RowId(std::string_view path);

// True when the category's t_file has a row with this id and modify_time (Unix seconds).
// Throws StoreError when the category has no store or the query fails.
bool IsExist(const datastore::Stores& stores, const std::string& id, std::int64_t modify_time,
             std::string_view cati);

// One entry to compare with its stored row: its id and modification time (Unix seconds).
struct StoredRowProbe {
  std::string id;
  std::int64_t modify_time = 0;
};

// For each probe, in order, what IsExist of its id and time in category cati gives, asked in
// one query per kProbesPerQuery probes (one read of the store instead of one per entry).
// Throws StoreError when the category has no store or a query fails.
inline constexpr std::size_t kProbesPerQuery = 64;
std::vector<bool> ExistingRows(const datastore::Stores& stores, const std::vector<StoredRowProbe>& probes,
                               std::string_view cati);

// True when the category's t_file has a row with this id, whatever its time.
bool IsExistOnlyName(const datastore::Stores& stores, const std::string& id, std::string_view cati);

// What the walk learns of one entry.
struct NameEntry {
  std::string path;
  bool is_folder = false;
  std::string ext;  // the name type that matched, as written in the setup; ignored for folders
  std::int64_t size = 0;
  std::int64_t modify_time = 0;  // Unix seconds
};

// The row of an entry: content status 4 for a folder or a file whose extension is no content
// type, else 0; md5 empty; a folder gets ext "999" and size 0.
bean::FileInfo IndexFileInternalWithName(const NameEntry& entry, const std::vector<std::string>& content_types);

// Queues the upsert of row on t_file under cati: a new id is inserted, an existing one gets the
// new file_name, modify_time, size, ext, md5 and content_status (its duplicate flag and tags
// stay).
Expected<void> BatchIndexName(BatchRun& batch, const bean::FileInfo& row, std::string_view cati);

}  // namespace quorvel::fileindex
