#pragma once
// An indexer's pending writes: one queue of statements per category, each run on its category's
// store as one transaction once it has grown past a threshold. Every indexer owns its own.
//
// A flush takes the queues it runs out under `lock` and writes them after letting it go, so that
// statements keep being added while a batch is written; flushes take turns (`flush_turn_`), so
// the batches of one category are written in the order their statements were added.
// Lock order: `flush_turn_`, then `lock` (briefly, to take the queues out); `flush_turn_` is held
// while a category store's write lock is taken (inside SqliteStore::BatchRun), never the
// reverse. Besides those, only the logger's (a leaf) is taken while either is held.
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
  // it in one transaction in the order added, and empties it (statements added meanwhile land
  // in the emptied queue, for a later flush; the categories' transactions run side by side); smaller queues stay as they are
  // (threshold 0 runs every non-empty queue). A queue whose transaction fails is rolled back,
  // logged and dropped, never retried; the other queues still run, and the first failure is
  // then thrown as StoreError.
  void Flush(std::int32_t threshold);

 private:
  const datastore::Stores& stores_;
  std::mutex flush_turn_;  // one flush at a time
  std::mutex lock;         // guards indexerMap and every queue in it
  std::map<std::string_view, std::vector<datastore::CommonSQL>> indexerMap;
};

}  // namespace quorvel::fileindex
