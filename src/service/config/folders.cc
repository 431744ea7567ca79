/*
 * Keeps the rows of t_folder in step with a given folder list and reads or writes the index time
 * of a single folder. The list update reads the whole table, works out the differences in memory
 * and hands all statements to the store as one batch.
 */
#include "service/config/config.h"

#include <algorithm>

#include "datastore/common_sql.h"
#include "service/config/folder_info.h"

namespace quorvel::config {
namespace {

constexpr const char* kSelectAllSql = "select full_path, index_time from t_folder";
constexpr const char* kSelectOneSql = "select full_path, index_time from t_folder where full_path = ? limit 1";
constexpr const char* kDeleteSql = "delete from t_folder where full_path = ?";
constexpr const char* kInsertSql = "insert into t_folder(full_path, has_content, index_time) values(?, 0, 0)";
constexpr const char* kUpdateTimeSql = "update t_folder set index_time = ? where full_path = ?";

bool Holds(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

void ConfigTable::UpdateDocScanFolders(const std::vector<std::string>& folders) {
  datastore::SqliteStore& store = store_;
  std::vector<FolderInfo> rows;
  store.CommonSelect(kSelectAllSql, {}, rows);

  std::vector<datastore::CommonSQL> batch;
  std::vector<std::string> present;
  // With rows {A, B} and folders {B, C}, A is deleted and C inserted, while B gets no statement
  // and so keeps its index_time.
  for (const auto& row : rows) {
    present.push_back(row.FullPath);
    if (!Holds(folders, row.FullPath)) batch.push_back({kDeleteSql, {row.FullPath}});
  }
  for (const auto& folder : folders)
    if (!Holds(present, folder)) batch.push_back({kInsertSql, {folder}});
  // When nothing differs, the batch is handed over empty.
  store.BatchRun(batch);
}

std::int64_t ConfigTable::GetIndexedTime(const std::string& folder) {
  std::vector<FolderInfo> rows;
  store_.CommonSelect(kSelectOneSql, {folder}, rows);
  // A row that was added but not yet indexed gives 0, which differs from kNeverIndexed.
  return rows.empty() ? kNeverIndexed : rows.front().IndexTime;
}

void ConfigTable::UpdateIndexTime(const std::string& folder, std::int64_t index_time) {
  store_.CommonRun(kUpdateTimeSql, {index_time, folder});
}

}  // namespace quorvel::config
