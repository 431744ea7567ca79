#pragma once
// The duplicate listing: the other files of one category with the same content as a given file,
// hashed on a small pool of threads of its own.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "bean/file_info.h"
#include "datastore/stores.h"
#include "service/duplicate_search_info.h"
#include "service/search_numbers.h"
#include "util/base/error.h"

namespace quorvel::service {

// Whether the work should end now (its client has gone, or the service is stopping). Checked
// between chunks of a file; empty: never.
using StopCheck = std::function<bool()>;

// The threads that hash files for duplicate listings, apart from the local API's workers: reading
// whole files is slow, and listings of large files must not take every worker. At most `threads`
// listings hash at once and `queue` more wait their turn; one more is refused at once.
//
// Locks: mu_ guards waiting_, taken_, stopping_ and every Job's state.
class DuplicateHashing {
 public:
  struct Options {
    std::size_t threads = 2;
    std::size_t queue = 8;  // listings waiting for a thread
  };

  explicit DuplicateHashing(Options options);
  DuplicateHashing() : DuplicateHashing(Options{}) {}
  // Waiting listings end at once and running ones at their next chunk, as if their clients had
  // gone.
  ~DuplicateHashing();
  DuplicateHashing(const DuplicateHashing&) = delete;
  DuplicateHashing& operator=(const DuplicateHashing&) = delete;

  // Runs work(stop) on one of the threads and waits for it. stop() turns true once gone() does or
  // the pool is ending. An exception that leaves work is thrown here. Fails with
  // msg::kHashingBusy, work not run, when every thread is busy and `queue` listings wait
  // (with no threads, always).
  Expected<void> Run(const std::function<void(const StopCheck& stop)>& work, const StopCheck& gone);

 private:
  struct Job;
  void Serve();

  const std::size_t capacity_;  // threads + queue: listings taken at once
  std::mutex mu_;
  std::size_t taken_ = 0;  // listings waiting or running
  std::condition_variable work_cv_;  // a job waits, or stopping
  std::condition_variable done_cv_;  // a job ended
  std::deque<std::shared_ptr<Job>> waiting_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;  // last: they start once the rest is built
};

// What a listing uses; each outlives the call.
struct DuplicateDeps {
  const datastore::Stores& stores;
  DuplicateHashing& hashing;
  std::int64_t max_count = kSearchMaxCountDefault;  // a larger "count" lists this many
};

// Lists the category's other rows indexed with the reference file's MD5 under the request's
// filters, order and paging; the reference ("id", cleaned) and each listed file are hashed now,
// on deps.hashing, and a listed file is kept only while its content still matches. Every kept
// row gets file_cati = category.
//
// Only a file that is a row of the category is a reference: for any other "id" nothing is
// hashed. No list (not an empty one: JSON null) when the id is no row, the reference cannot be
// hashed, nothing is kept or stop() turned true (the rows found so far are dropped).
// Fails with msg::kHashingBusy when the hashing threads are all taken (see DuplicateHashing).
// A "count" above deps.max_count (or negative) lists deps.max_count rows.
// A "sort_field" other than a t_file column, a "sort_order" other than empty, "asc" or "desc"
// (any case), a "from" or "count" that is not a decimal integer (there are no defaults), an
// unknown category and a failing statement are store failures: logged, then thrown as StoreError.
Expected<std::optional<std::vector<bean::FileInfo>>> SelectDuplicate(const DuplicateDeps& deps,
                                                                     std::string_view category,
                                                                     const DuplicateSearchInfo& request,
                                                                     const StopCheck& gone = {});

}  // namespace quorvel::service
