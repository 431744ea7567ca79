/*
 * Marks files with equal content in two steps that must run in this order: CheckMd5 fills in
 * missing digests, and UpdateDuplicate compares them within the database. Only files that share
 * their size with another are read, since files of different sizes cannot be equal.
 */
#include "search/fileindex/index_duplicate.h"

#include <vector>

#include "datastore/common_sql.h"
#include "search/fileindex/index_messages.h"
#include "util/fs/hash.h"
#include "util/log/log.h"

namespace quorvel::fileindex {
namespace {

// The start is exclusive here, so pages do not overlap. The limit in the text must equal kPage,
// because CheckMd5 takes a page shorter than kPage as the last.
constexpr const char* kNeedMd5Sql =
    "select id, internal_id from t_file "
    "where size in (select size from t_file where size > 0 group by size having count(1) > 1) "
    "and (md5 = '' or md5 is null) and internal_id > ? order by internal_id limit 1000";
constexpr const char* kSetMd5Sql = "update t_file set md5=? where id = ?";
constexpr const char* kClearDuplicateSql = "update t_file set duplicate = 0 where duplicate != 0";
// Empty digests are left out; otherwise all files not hashed would count as copies of each other.
constexpr const char* kSetDuplicateSql =
    "update t_file set duplicate = 1 where (duplicate = 0 or duplicate is null) and md5 in "
    "(select md5 from t_file where size > 0 and md5 != '' group by md5 having count(1) > 1)";

}  // namespace

IndexDuplicate::IndexDuplicate(IndexerDeps deps) : deps_(deps), batch_(deps.stores) {}

void IndexDuplicate::CheckDuplicate(std::string_view cati) {
  CheckMd5(cati);
  UpdateDuplicate(cati);
}

void IndexDuplicate::CheckMd5(std::string_view cati) {
  LOGD(msg::kCheckMd5Start, std::string(cati));
  std::int64_t start = 0;
  for (;;) {
    bean::FileInfoList page = CheckNeedMd5(deps_.stores, cati, start);
    for (const bean::FileInfo& row : page.FileInfos) {
      deps_.in_flight.WaitReq(deps_.clock);
      // Moved on even when hashing fails. Such a row keeps its empty digest and would otherwise be
      // selected again and again.
      start = row.InternalId;
      if (auto digest = fs::HashFileMd5(row.Id)) BatchMd5(row.Id, *digest, cati);
    }
    batch_.Flush(0);
    // A total of exactly 1000 rows costs one more query, whose empty page ends the loop.
    if (page.FileInfos.size() < static_cast<std::size_t>(kPage)) break;
    LOGD(msg::kCheckMd5Page, std::string(cati), start);
  }
  LOGD(msg::kCheckMd5Done, std::string(cati));
}

Expected<void> IndexDuplicate::BatchMd5(const std::string& id, const std::string& digest, std::string_view cati) {
  return batch_.AddSQLs(cati, kSetMd5Sql, {digest, id});
}

void IndexDuplicate::UpdateDuplicate(std::string_view cati) {
  // Clearing comes first so that a row whose last twin has gone loses its flag: digests a, a, b
  // give 1, 1, 0, and once one a is deleted the other falls back to 0.
  deps_.stores.StoreOf(cati).BatchRun({{kClearDuplicateSql, {}}, {kSetDuplicateSql, {}}});
}

bean::FileInfoList CheckNeedMd5(const datastore::Stores& stores, std::string_view cati, std::int64_t start) {
  bean::FileInfoList list;
  stores.StoreOf(cati).CommonSelect(kNeedMd5Sql, {start}, list.FileInfos);
  list.Total = 1000;
  return list;
}

}  // namespace quorvel::fileindex
