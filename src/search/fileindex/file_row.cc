#include "search/fileindex/file_row.h"

#include <tuple>

#include "datastore/content_status.h"
#include "datastore/count_row.h"
#include "search/fileindex/name_rules.h"
#include "util/fields/field.h"
#include "util/fs/clean_path.h"

namespace quorvel::fileindex {
namespace {

constexpr const char* kIsExistSql = " SELECT count(1) as total  from t_file where id = ? and modify_time=? ";
constexpr const char* kIsExistOnlyNameSql = " SELECT count(1) as total  from t_file where id = ?  ";
constexpr const char* kUpsertSql =
    "insert into t_file(id, file_name, modify_time, size, ext, md5, content_status) values(?, ?, ?, ?, ?, ?, ?) "
    "on conflict(id) do update set file_name = excluded.file_name, modify_time = excluded.modify_time, "
    "size = excluded.size, ext = excluded.ext, md5 = excluded.md5, content_status = excluded.content_status";

bool CountsAny(const datastore::Stores& stores, std::string_view cati, const char* sql,
               const std::vector<datastore::Param>& params) {
  std::vector<datastore::CountRow> rows;
  stores.StoreOf(cati).CommonSelect(sql, params, rows);
  return !rows.empty() && rows.front().Total > 0;
}

}  // namespace

std::string RowId(std::string_view path) { return fs::CleanPath(path); }

bool IsExist(const datastore::Stores& stores, const std::string& id, std::int64_t modify_time,
             std::string_view cati) {
  return CountsAny(stores, cati, kIsExistSql, {id, modify_time});
}

bool IsExistOnlyName(const datastore::Stores& stores, const std::string& id, std::string_view cati) {
  return CountsAny(stores, cati, kIsExistOnlyNameSql, {id});
}

bean::FileInfo IndexFileInternalWithName(const NameEntry& entry, const std::vector<std::string>& content_types) {
  bean::FileInfo row;
  row.Id = RowId(entry.path);
  std::string_view name = LastElement(row.Id);
  row.FileName = std::string(name);
  row.FullPath = row.Id.substr(0, row.Id.size() - name.size());
  row.IsFolder = entry.is_folder;
  row.ModifyTime = entry.modify_time;
  row.Md5.clear();
  if (entry.is_folder) {
    row.Ext = bean::kFolderExt;
    row.Size = 0;
    row.ContentStatus = Column(datastore::ContentStatus::kNameOnly);
  } else {
    row.Ext = entry.ext;
    row.Size = entry.size;
    row.ContentStatus = Column(needContent(ExtWithDot(entry.path), content_types) ? datastore::ContentStatus::kPending
                                                                                 : datastore::ContentStatus::kNameOnly);
  }
  return row;
}

Expected<void> BatchIndexName(BatchRun& batch, const bean::FileInfo& row, std::string_view cati) {
  return batch.AddSQLs(cati, kUpsertSql,
                       {row.Id, row.FileName, row.ModifyTime, row.Size, row.Ext, row.Md5, row.ContentStatus});
}

}  // namespace quorvel::fileindex
