#pragma once
// An indexer's pending writes: one queue of statements per category, each run on its category's
// store as one transaction once it has grown past a threshold. Every indexer owns its own.
//
// Lock order: `lock` is held while a category store's write lock is taken (inside
// SqliteStore::BatchRun), never the reverse. Besides that store lock, only the logger's (a
// leaf) is taken while `lock` is held.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/common_sql.h"
#include "datastore/stores.h"
#include "util/base/error.h"

namespace quorvel::fileindex {

class BatchRun {
 public:
  // Nine empty queues, one per category, run on stores (which must outlive the batch).
  explicit BatchRun(const datastore::Stores& stores);
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;

  // Appends one statement to the queue of category cati. A name that is not one of the nine
  // categories has no store to run on: it is refused (logged, and the error returned).
  Expected<void> AddSQLs(std::string_view cati, std::string sql, std::vector<datastore::Param> params);

  // Runs every queue holding more than threshold statements on its category's store, all of
  // it in one transaction in the order added, and empties it; smaller queues stay as they are
  // (threshold 0 runs every non-empty queue). A queue whose transaction fails is rolled back,
  // logged and dropped, never retried; the other queues still run, and the first failure is
  // then thrown as StoreError.
  void Flush(std::int32_t threshold);

 private:
  const datastore::Stores& stores_;
  std::mutex lock;  // guards indexerMap and every queue in it
  std::map<std::string_view, std::vector<datastore::CommonSQL>> indexerMap;
};

}  // namespace quorvel::fileindex
