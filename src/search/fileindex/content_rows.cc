#include "search/fileindex/content_rows.h"

#include "datastore/stores.h"
#include "search/fileindex/messages.h"

namespace quorvel::fileindex {
namespace {

constexpr const char* kPendingSql =
    "select internal_id, id, modify_time, ext from t_file "
    "where (content_status = 0 or content_status is null or content_status = '') and internal_id > ? "
    "order by internal_id limit ?";
constexpr const char* kFailedSql =
    "select internal_id, id, modify_time, ext from t_file "
    "where content_status in (2, 3) and internal_id > ? order by internal_id limit ?";
constexpr const char* kStatusSql = "update t_file set content_status = ? where id = ?";
constexpr const char* kContentSql =
    "insert into t_content(id, content) values(?, ?) on conflict(id) do update set content = excluded.content";

}  // namespace

std::vector<NoContentRow> GetNoContent(std::int64_t start, int limit, std::string_view cati, bool retry_failed) {
  datastore::SqliteStore* store = datastore::GetDsByFileCati(cati);
  if (store == nullptr) throw StoreError(msg::kNoStore + std::string(cati));
  std::vector<NoContentRow> rows;
  store->CommonSelect(retry_failed ? kFailedSql : kPendingSql, {start, std::int64_t{limit}}, rows);
  return rows;
}

Expected<void> BatchIndexContent(BatchRun& batch, std::string_view cati, const std::string& id,
                                 std::int64_t status, std::string text) {
  if (auto queued = batch.AddSQLs(cati, kStatusSql, {status, id}); !queued) return queued;
  return batch.AddSQLs(cati, kContentSql, {id, std::move(text)});
}

}  // namespace quorvel::fileindex
