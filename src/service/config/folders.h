#pragma once
// t_folder: the included folders with the time each was last indexed.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::config {

// GetIndexedTime of a folder without a row.
inline constexpr std::int64_t kNeverIndexed = 99999999;

// Makes t_folder hold exactly these folders, in one transaction: rows of other folders are
// deleted, listed folders without a row are added with index_time 0, existing rows keep their
// index_time.
void UpdateDocScanFolders(const std::vector<std::string>& folders);

// The folder's index_time (Unix seconds), or kNeverIndexed when it has no row.
std::int64_t GetIndexedTime(const std::string& folder);

// Sets the folder's index_time; a folder without a row is left without one.
void UpdateIndexTime(const std::string& folder, std::int64_t index_time);

}  // namespace quorvel::config
