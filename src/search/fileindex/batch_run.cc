#include "search/fileindex/batch_run.h"

#include <optional>
#include <thread>
#include <utility>

#include "datastore/file_cati.h"
#include "search/fileindex/messages.h"
#include "util/common/spawn.h"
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
  std::lock_guard turn(flush_turn_);
  // Taken out before they run, so a failed queue is dropped whatever way the run ends.
  std::vector<std::pair<std::string_view, std::vector<datastore::CommonSQL>>> due;
  {
    std::lock_guard guard(lock);
    for (auto& [cati, queue] : indexerMap) {
      if (queue.empty() || static_cast<std::int64_t>(queue.size()) <= threshold) continue;
      due.emplace_back(cati, std::exchange(queue, {}));
    }
  }
  // Each category is its own database with its own lock: their batches are written side by
  // side, each on one store (none holds two stores' locks).
  std::vector<std::optional<StoreError>> failures(due.size());
  auto write = [&](std::size_t i) {
    const auto& [cati, batch] = due[i];
    try {
      stores_.StoreOf(cati).BatchRun(batch);
    } catch (const StoreError& e) {
      // The store has logged the failing statement; this says which queue went with it.
      LOGE(msg::kBatchDropped, std::string(cati), msg::kStatements, batch.size(), e);
      failures[i] = e;
    }
  };
  {
    std::vector<std::jthread> others;
    for (std::size_t i = 1; i < due.size(); ++i)
      others.push_back(Spawn("batch-write", [&write, i](std::stop_token) { write(i); }));
    if (!due.empty()) write(0);
  }  // joins
  std::optional<StoreError> first_failure;
  for (auto& failure : failures) {
    if (failure && !first_failure) first_failure = std::move(failure);
  }
  if (first_failure) throw *first_failure;
}

}  // namespace quorvel::fileindex
