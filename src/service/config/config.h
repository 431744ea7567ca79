#pragma once
// Text values under text keys in t_config of "files.sqlite". A store failure throws StoreError,
// which abandons the caller's operation.
#include <string>
#include <string_view>

#include "datastore/sqlite_store.h"

namespace quorvel::config {

// The value stored under key. A missing key is stored with default_value, which is returned.
std::string GetConfig(std::string_view key, std::string_view default_value);

// Stores value under key, inserting the key when it is missing.
void SetConfig(std::string_view key, std::string_view value);

// The "files.sqlite" store, which holds t_config and t_folder. Throws StoreError when the
// stores have not been opened.
datastore::SqliteStore& ConfigStore();

}  // namespace quorvel::config
