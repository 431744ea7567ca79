/*
 * Clears a category of what no longer has a file behind it: first texts without a row, in one
 * statement, then rows whose path is missing, page by page. SearchAll supplies the pages and
 * BatchDelete removes one file at a time through batch_.
 */
#include "search/fileindex/index_clean.h"

#include "search/fileindex/index_messages.h"
#include "util/fs/file_tests.h"
#include "util/log/log.h"

namespace quorvel::fileindex {
namespace {

constexpr const char* kDeleteOrphanTextSql =
    "delete from t_content where not exists (select 1 from t_file f where f.id = t_content.id)";
constexpr const char* kSearchAllSql =
    "select internal_id, id, modify_time, ext from t_file where internal_id >= ? order by internal_id limit ?";
constexpr const char* kDeleteFileSql = "delete from t_file where id = ?";
constexpr const char* kDeleteContentSql = "delete from t_content where id = ?";

}  // namespace

void IndexClean::CheckIndex(std::string_view cati) {
  deps_.stores.StoreOf(cati).CommonRun(kDeleteOrphanTextSql);
  LOGD(msg::kCheckIndexStart, std::string(cati));
  // The start is inclusive: each page begins with the last row of the one before.
  std::int64_t start = 0;
  for (;;) {
    const bean::FileInfoList page = SearchAll(deps_.stores, start, kPage, cati);
    for (const bean::FileInfo& row : page.FileInfos) {
      // Waits before each row, not once per page, so the disk checks of a long page can be held
      // back too.
      deps_.in_flight.WaitReq(deps_.clock);
      // Moved on before the row may be deleted, so the next page's start does not depend on the
      // row still being there.
      start = row.InternalId;
      if (fs::IsMissing(row.Id)) BatchDelete(row.Id, cati);
    }
    batch_.Flush(0);
    // With ids 1 to 2500 and nothing deleted, the pages are 1-1000, 1000-1999 and 1999-2500; the
    // last has 502 rows and ends the loop. The overlap means kPage must stay above 1, or a page
    // would repeat for ever.
    if (page.FileInfos.size() < static_cast<std::size_t>(kPage)) break;
    LOGD(msg::kCheckIndexPage, std::string(cati), start);
  }
  LOGD(msg::kCheckIndexDone, std::string(cati));
}

void IndexClean::BatchDelete(const std::string& id, std::string_view cati) {
  (void)batch_.AddSQLs(cati, kDeleteFileSql, {id});
  (void)batch_.AddSQLs(cati, kDeleteContentSql, {id});
  // Row and text are queued together and flushed at once, so the deletion does not wait for the
  // rest of the page.
  batch_.Flush(0);
}

bean::FileInfoList SearchAll(const datastore::Stores& stores, std::int64_t start, std::int64_t limit,
                             std::string_view cati) {
  bean::FileInfoList list;
  stores.StoreOf(cati).CommonSelect(kSearchAllSql, {start, limit}, list.FileInfos);
  list.Total = 10000;
  return list;
}

}  // namespace quorvel::fileindex
