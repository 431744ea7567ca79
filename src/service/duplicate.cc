/*
 * Lists the indexed files whose present content equals that of a given file, hashing on a small
 * fixed pool of threads. SelectDuplicate checks the index, then blocks in DuplicateHashing::Run
 * while a pool thread hashes the reference file, queries by MD5 and hashes each candidate again.
 * The pool's counters, queue and job results are shared under mu_. One condition variable wakes
 * workers, the other wakes callers.
 */
#include "service/duplicate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <string>

#include "datastore/common_sql.h"
#include "service/document.h"
#include "service/messages.h"
#include "service/search_labels.h"
#include "service/sql_conditions.h"
#include "util/common/spawn.h"
#include "util/fs/clean_path.h"
#include "util/fs/hash.h"
#include "util/log/log.h"

namespace quorvel::service {
namespace {

using datastore::Param;

// The columns a listing may be ordered by.
constexpr std::array<std::string_view, 10> kSortColumns = {"id",  "internal_id", "file_name",      "modify_time", "size",
                                                           "ext", "md5",         "content_status", "duplicate",   "tags"};

std::string Lower(std::string_view text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Logs the statement as built so far, then throws. Since it never returns, callers may use the
// checked value right after it.
[[noreturn]] void Refuse(const std::string& sql, const std::string& text) {
  LOGE(label::kSelectDuplicateSql, sql, Error(text));
  throw StoreError(text);
}

struct Listing {
  std::string sql;
  std::vector<Param> params;
};

// Each condition appends its text and its value together, because values are bound by position.
// Limit and offset therefore come last in both.
Listing BuildListing(const std::string& md5, const DuplicateSearchInfo& request, std::int64_t max_count) {
  Listing out;
  out.sql =
      "select file_name, modify_time, id, size, tags, md5, content_status, duplicate from t_file "
      "where md5 = ? and id != ?";
  // The second condition leaves out the file that was asked about.
  out.params = {md5, request.Id};
  if (!request.FileName.empty()) {
    // Not escaped: "%" and "_" act as wildcards.
    out.sql += " and file_name like ?";
    out.params.emplace_back("%" + request.FileName + "%");
  }
  AddInList(out.sql, out.params, "ext", request.FileExts);
  AddBound(out.sql, out.params, "modify_time >= ?", BoundOf(request.MinModifyTime));
  AddBound(out.sql, out.params, "modify_time <= ?", BoundOf(request.MaxModifyTime));
  // A column name cannot be bound as a parameter, so it is joined into the text only after
  // matching kSortColumns exactly. The direction ignores case: "DESC" gives " desc", and an empty
  // one gives " asc".
  if (!request.SortField.empty()) {
    const std::string order = Lower(request.SortOrder);
    const bool known_column =
        std::find(kSortColumns.begin(), kSortColumns.end(), request.SortField) != kSortColumns.end();
    if (!known_column) Refuse(out.sql, "sort_field not allowed: " + request.SortField);
    if (!order.empty() && order != "asc" && order != "desc") Refuse(out.sql, "sort_order not allowed: " + request.SortOrder);
    out.sql += " order by " + request.SortField + (order == "desc" ? " desc" : " asc");
  }
  out.sql += " limit ? offset ?";
  const auto count = ParseDecimal(request.Count);
  const auto from = ParseDecimal(request.From);
  if (!count) Refuse(out.sql, label::kNotDecimal + request.Count);
  if (!from) Refuse(out.sql, label::kNotDecimal + request.From);
  out.params.emplace_back(CappedCount(*count, max_count));
  out.params.emplace_back(*from);
  return out;
}

// The file's MD5 (regular files only), asking stop between chunks; empty when the file cannot be
// read or stop turned true.
std::string Md5Unless(const std::string& path, const StopCheck& stop) {
  auto digest = fs::HashFileMd5(path, stop);
  return digest ? *digest : std::string();
}

}  // namespace

// Shared by the waiting caller and the pool thread; done and failure are written and read under
// mu_.
struct DuplicateHashing::Job {
  std::function<void(const StopCheck&)> work;
  StopCheck gone;
  bool done = false;
  std::exception_ptr failure;
};

DuplicateHashing::DuplicateHashing(Options options)
    : capacity_(options.threads == 0 ? 0 : options.threads + options.queue) {
  for (std::size_t i = 0; i < options.threads; ++i)
    threads_.push_back(Spawn("dup-hash", [this](std::stop_token) { Serve(); }));
}

DuplicateHashing::~DuplicateHashing() {
  {
    // Set under the lock so that a worker between testing its condition and falling asleep cannot
    // miss the notification.
    std::lock_guard lk(mu_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  threads_.clear();  // joins; the threads end every waiting job first
}

// Blocks until the job has ended and rethrows what its work threw. A full or stopping pool fails
// immediately without queueing.
Expected<void> DuplicateHashing::Run(const std::function<void(const StopCheck&)>& work, const StopCheck& gone) {
  auto job = std::make_shared<Job>();
  job->work = work;
  job->gone = gone;
  std::unique_lock lk(mu_);
  if (stopping_ || taken_ >= capacity_) return Fail(msg::kHashingBusy);
  ++taken_;
  waiting_.push_back(job);
  work_cv_.notify_one();
  // Does not watch gone itself: a caller that has left is released when the work notices its stop
  // check and returns.
  done_cv_.wait(lk, [&] { return job->done; });
  if (job->failure) std::rethrow_exception(job->failure);
  return {};
}

// Stopping does not discard queued jobs. Each is still taken and run with a stop check that is
// already true, so every caller blocked in Run gets its answer.
void DuplicateHashing::Serve() {
  const StopCheck stopping = [this] {
    // Takes mu_, so the work that calls this has to run with the lock released.
    std::lock_guard lk(mu_);
    return stopping_;
  };
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lk(mu_);
      work_cv_.wait(lk, [&] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;  // stopping, and nothing left to end
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // gone may be an empty function, which calling would make throw, so it is tested first.
    const StopCheck stop = [&] { return stopping() || (job->gone && job->gone()); };
    std::exception_ptr failure;
    try {
      job->work(stop);
    } catch (...) {
      // An exception leaving the thread would end the process; kept here, it reaches the caller
      // through Run.
      failure = std::current_exception();
    }
    {
      std::lock_guard lk(mu_);
      job->failure = failure;
      job->done = true;
      --taken_;
    }
    // Callers share this condition variable, each waiting for its own job. Waking just one could
    // pick the wrong caller and leave the right one asleep.
    done_cv_.notify_all();
  }
}

// Gives nullopt when the file is not indexed, cannot be read, has no duplicates or the work was
// stopped, and an error when the pool is busy. Exceptions from the store or a refused request pass
// through.
Expected<std::optional<std::vector<bean::FileInfo>>> SelectDuplicate(const DuplicateDeps& deps,
                                                                     std::string_view category,
                                                                     const DuplicateSearchInfo& request,
                                                                     const StopCheck& gone) {
  // Only what the index holds is read: any other path would let a request hash any file at all.
  if (!IsExist(deps.stores, request.Id, category)) return std::nullopt;

  std::optional<std::vector<bean::FileInfo>> found;
  const Expected<void> ran = deps.hashing.Run(
      [&](const StopCheck& stop) {
        const std::string reference = Md5Unless(fs::CleanPath(request.Id), stop);
        // Leaving here also ensures that an unreadable candidate, whose hash is empty, cannot
        // equal the reference.
        if (reference.empty()) return;

        const Listing listing = BuildListing(reference, request, deps.max_count);
        LOGD(label::kSelectDuplicateSql, listing.sql);
        std::vector<bean::FileInfo> rows;
        deps.stores.StoreOf(category).CommonSelect(listing.sql, listing.params, rows);

        std::vector<bean::FileInfo> kept;
        // Limit and offset were applied by the query, so rows dropped here are not replaced: 10
        // rows with 2 changed files give 8.
        for (bean::FileInfo& row : rows) {
          // changed, vanished or unreadable since indexed
          if (Md5Unless(fs::CleanPath(row.Id), stop) != reference) continue;
          // The statement does not select the category, so it is filled in here.
          row.FileCati = std::string(category);
          kept.push_back(std::move(row));
        }
        if (stop()) return;  // nobody reads a list cut short
        if (!kept.empty()) found = std::move(kept);
      },
      gone);
  if (!ran) return tl::unexpected(ran.error());
  return found;
}

}  // namespace quorvel::service
