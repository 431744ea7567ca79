#include "server/local/controller/index_status.h"

#include <vector>

#include "search/fileindex/run_types.h"
#include "service/store_of.h"

namespace quorvel::server::local::controller {
namespace {

constexpr const char* kCountSql = "select count(*) as total, content_status from t_file group by content_status";

void Add(controller::IndexStatus& status, const Count& row) {
  switch (row.ContentStatus) {
    case fileindex::ContentPending:
      status.NonIndexNum += row.Total;
      break;
    case fileindex::ContentDone:
      status.CompleteIndexNum += row.Total;
      break;
    case fileindex::ContentFailed:
    case fileindex::ContentMissing:
      status.ErrIndexNum += row.Total;
      break;
    case fileindex::ContentNameOnly:
      break;
    default:
      return;  // not a content status: not counted at all
  }
  status.TotalIndexNum += row.Total;
}

}  // namespace

controller::IndexStatus CountIndexStatus(std::string_view file_cati) {
  controller::IndexStatus status;
  if (file_cati == "all") return status;
  std::vector<Count> rows;
  service::StoreOf(file_cati).CommonSelect(kCountSql, {}, rows);
  for (const Count& row : rows) Add(status, row);
  return status;
}

}  // namespace quorvel::server::local::controller
