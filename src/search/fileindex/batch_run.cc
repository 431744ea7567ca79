#include "search/fileindex/batch_run.h"

#include <optional>
#include <utility>

#include "datastore/file_cati.h"
#include "search/fileindex/messages.h"
#include "util/log/log.h"

namespace quorvel::fileindex {

BatchRun::BatchRun(const datastore::Stores& stores) : stores_(stores) {
  for (std::string_view cati : datastore::kAllFileCatis) indexerMap[cati];
}

Expected<void> BatchRun::AddSQLs(std::string_view cati, std::string sql, std::vector<datastore::Param> params) {
  std::lock_guard guard(lock);
  auto queue = indexerMap.find(cati);
  if (queue == indexerMap.end()) {
    LOGE(msg::kAddSqlsRefused, std::string(cati), sql);
    return Fail(msg::kNotACategory + std::string(cati));
  }
  queue->second.push_back(datastore::CommonSQL{std::move(sql), std::move(params)});
  return {};
}

void BatchRun::Flush(std::int32_t threshold) {
  std::lock_guard guard(lock);
  std::optional<StoreError> first_failure;
  for (auto& [cati, queue] : indexerMap) {
    if (queue.empty() || static_cast<std::int64_t>(queue.size()) <= threshold) continue;
    // Taken out before it runs, so a failed queue is dropped whatever way the run ends.
    std::vector<datastore::CommonSQL> batch = std::exchange(queue, {});
    try {
      stores_.StoreOf(cati).BatchRun(batch);
    } catch (const StoreError& e) {
      // The store has logged the failing statement; this says which queue went with it.
      LOGE(msg::kBatchDropped, std::string(cati), msg::kStatements, batch.size(), e);
      if (!first_failure) first_failure = e;
    }
  }
  if (first_failure) throw *first_failure;
}

}  // namespace quorvel::fileindex
