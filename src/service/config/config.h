#pragma once
// Text values under text keys in t_config of "files.sqlite", and the included folders of
// t_folder beside them. A store failure throws StoreError, which abandons the caller's
// operation. Holds no state of its own: the store guards its connection.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/sqlite_store.h"

namespace quorvel::config {

// GetIndexedTime of a folder without a row.
inline constexpr std::int64_t kNeverIndexed = 99999999;

class ConfigTable {
 public:
  // store: the "files.sqlite" store; it must outlive the table.
  explicit ConfigTable(datastore::SqliteStore& store) : store_(store) {}

  // The value stored under key. A missing key is stored with default_value, which is returned.
  std::string GetConfig(std::string_view key, std::string_view default_value);

  // Stores value under key, inserting the key when it is missing.
  void SetConfig(std::string_view key, std::string_view value);

  // Makes t_folder hold exactly these folders, in one transaction: rows of other folders are
  // deleted, listed folders without a row are added with index_time 0, existing rows keep
  // their index_time.
  void UpdateDocScanFolders(const std::vector<std::string>& folders);

  // The folder's index_time (Unix seconds), or kNeverIndexed when it has no row.
  std::int64_t GetIndexedTime(const std::string& folder);

  // Sets the folder's index_time; a folder without a row is left without one.
  void UpdateIndexTime(const std::string& folder, std::int64_t index_time);

  datastore::SqliteStore& Store() { return store_; }

 private:
  datastore::SqliteStore& store_;
};

}  // namespace quorvel::config
