/*
 * Answers questions about one indexed file with single statements against the store of its
 * category. The two yes-or-no questions share a counting helper, while the full record comes from
 * a join of the file and content tables.
 */
#include "service/document.h"

#include <cstdint>
#include <vector>

#include "datastore/content_status.h"
#include "datastore/count_row.h"
#include "service/messages.h"

namespace quorvel::service {
namespace {

// The left join keeps a file that has no t_content row; an inner join would make it look missing.
constexpr const char* kDocumentSql =
    "select f.file_name as file_name, f.modify_time as modify_time, f.id as id, f.size as size, "
    "f.tags as tags, f.md5 as md5, f.content_status as content_status, f.duplicate as duplicate, "
    "c.content as content "
    "from t_file f left join t_content c on c.id = f.id where f.id = ? limit 1";

constexpr const char* kCountSql = "select count(1) as total from t_file where id = ?";
constexpr const char* kCountWithStatusSql = "select count(1) as total from t_file where id = ? and content_status = ?";

// The params must follow the order of the question marks in sql. No row at all counts as 0.
std::int64_t CountRows(const datastore::Stores& stores, std::string_view cati, const char* sql,
                       const std::vector<datastore::Param>& params) {
  std::vector<datastore::CountRow> rows;
  stores.StoreOf(cati).CommonSelect(sql, params, rows);
  return rows.empty() ? 0 : rows.front().Total;
}

}  // namespace

Expected<bean::FileInfo> Document(const datastore::Stores& stores, const std::string& id, std::string_view cati) {
  std::vector<bean::FileInfo> rows;
  stores.StoreOf(cati).CommonSelect(kDocumentSql, {id}, rows);
  if (rows.empty()) return Fail(msg::kDocumentNoSearch);
  // The row is moved out because the text it carries can be large.
  return std::move(rows.front());
}

bool IsExist(const datastore::Stores& stores, const std::string& id, std::string_view cati) {
  return CountRows(stores, cati, kCountSql, {id}) > 0;
}

// One statement tests both id and status, so a missing file and a file with another status both
// give false.
bool IsIndexedSuccess(const datastore::Stores& stores, const std::string& id, std::string_view cati) {
  return CountRows(stores, cati, kCountWithStatusSql, {id, datastore::Column(datastore::ContentStatus::kDone)}) > 0;
}

}  // namespace quorvel::service
