/*
 * Counts one category's files by content status with a single grouped query, then folds each
 * returned group into the totals of an IndexStatus. The SQL's column aliases and the fields
 * declared for Count have to agree, since the rows are read through them.
 */
#include "server/local/controller/index_status.h"

#include <optional>
#include <vector>

#include "datastore/content_status.h"

namespace quorvel::server::local::controller {
namespace {

constexpr const char* kCountSql = "select count(*) as total, content_status from t_file group by content_status";

void Add(controller::IndexStatus& status, const Count& row) {
  using datastore::ContentStatus;
  const std::optional<ContentStatus> content = datastore::ContentStatusOf(row.ContentStatus);
  if (!content) return;  // not a content status: not counted at all
  switch (*content) {
    case ContentStatus::kPending:
      status.NonIndexNum += row.Total;
      break;
    case ContentStatus::kDone:
      status.CompleteIndexNum += row.Total;
      break;
    case ContentStatus::kFailed:
    case ContentStatus::kMissing:
      status.ErrIndexNum += row.Total;
      break;
    case ContentStatus::kNameOnly:
      break;
  }
  // A name-only group adds to the total alone, so the other three counts can sum to less: 5
  // pending, 3 done and 2 name-only give a total of 10.
  status.TotalIndexNum += row.Total;
}

}  // namespace

controller::IndexStatus CountIndexStatus(const datastore::Stores& stores, std::string_view file_cati) {
  controller::IndexStatus status;
  if (file_cati == "all") return status;
  std::vector<Count> rows;
  stores.StoreOf(file_cati).CommonSelect(kCountSql, {}, rows);
  for (const Count& row : rows) Add(status, row);
  return status;
}

}  // namespace quorvel::server::local::controller
