#pragma once
// The rows the content indexer reads and the statements it queues per file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/content_status.h"
#include "datastore/stores.h"
#include "search/fileindex/batch_run.h"
#include "util/fields/field.h"

namespace quorvel::fileindex {

// One row of t_file whose text is to be extracted.
struct NoContentRow {
  std::int64_t InternalId = 0;
  std::string Id;
  std::int64_t ModifyTime = 0;
  std::string Ext;

  static constexpr auto Fields() {
    return std::tuple{fields::Make("InternalId", "internal_id", &NoContentRow::InternalId),
                      fields::Make("Id", "id", &NoContentRow::Id),
                      fields::Make("ModifyTime", "modify_time", &NoContentRow::ModifyTime),
                      fields::Make("Ext", "ext", &NoContentRow::Ext)};
  }
};

// Up to limit rows of the category's t_file whose internal_id is greater than start, in
// ascending internal_id order: with retry_failed those whose extraction failed or whose file was
// missing, else those whose content is pending (or empty). Paging by internal_id visits each row
// at most once per pass, so a row whose status does not change cannot hold a pass for ever.
// Throws StoreError.
std::vector<NoContentRow> GetNoContent(const datastore::Stores& stores, std::int64_t start, int limit,
                                       std::string_view cati, bool retry_failed);

// Queues the content status of the row id and the upsert of its text on t_content.
Expected<void> BatchIndexContent(BatchRun& batch, std::string_view cati, const std::string& id,
                                 datastore::ContentStatus status, std::string text);

}  // namespace quorvel::fileindex
