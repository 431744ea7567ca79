#pragma once
// Log labels and error texts of the category stores.
namespace quorvel::datastore::msg {

inline constexpr const char* kBatchError = "batch error :";
inline constexpr const char* kRunError = "run error :";
inline constexpr const char* kSelectError = "select error :";
inline constexpr const char* kNoStoreFor = "no store for category: ";
inline constexpr const char* kTruncateWalError = "TruncateWAL error :";
inline constexpr const char* kNameListError = "name list error :";

inline constexpr const char* kTruncateWalSql = "pragma wal_checkpoint(truncate);";

}  // namespace quorvel::datastore::msg
