/*
 * Reads pages of t_file rows whose text is still to be extracted, and queues the two writes that
 * record the result for a file.
 */
#include "search/fileindex/content_rows.h"


namespace quorvel::fileindex {
namespace {

// A null or empty status counts as pending. The values are bound by position: status, start,
// limit.
constexpr const char* kPendingSql =
    "select internal_id, id, modify_time, ext from t_file "
    "where (content_status = ? or content_status is null or content_status = '') and internal_id > ? "
    "order by internal_id limit ?";
constexpr const char* kFailedSql =
    "select internal_id, id, modify_time, ext from t_file "
    "where content_status in (?, ?) and internal_id > ? order by internal_id limit ?";
constexpr const char* kStatusSql = "update t_file set content_status = ? where id = ?";
// Extracting a file again replaces its text instead of adding a second row; the conflict clause
// relies on id being unique in t_content.
constexpr const char* kContentSql =
    "insert into t_content(id, content) values(?, ?) on conflict(id) do update set content = excluded.content";

}  // namespace

std::vector<NoContentRow> GetNoContent(const datastore::Stores& stores, std::int64_t start, int limit,
                                       std::string_view cati, bool retry_failed) {
  using datastore::ContentStatus;
  std::vector<NoContentRow> rows;
  // Both queries select the columns that NoContentRow names in Fields and differ only in the
  // status test.
  if (retry_failed) {
    stores.StoreOf(cati).CommonSelect(
        kFailedSql, {Column(ContentStatus::kFailed), Column(ContentStatus::kMissing), start, std::int64_t{limit}},
        rows);
  } else {
    stores.StoreOf(cati).CommonSelect(kPendingSql, {Column(ContentStatus::kPending), start, std::int64_t{limit}},
                                      rows);
  }
  return rows;
}

Expected<void> BatchIndexContent(BatchRun& batch, std::string_view cati, const std::string& id,
                                 datastore::ContentStatus status, std::string text) {
  // A statement that cannot be queued ends the call, and its error goes to the caller.
  if (auto queued = batch.AddSQLs(cati, kStatusSql, {Column(status), id}); !queued) return queued;
  return batch.AddSQLs(cati, kContentSql, {id, std::move(text)});
}

}  // namespace quorvel::fileindex
