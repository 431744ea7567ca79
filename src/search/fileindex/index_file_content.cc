/*
 * Runs passes that give pending files their text. A wake leads through OnWake to AddContent for
 * each category and on to HandleRows, which pages through the rows, has each file extracted and
 * queues the result in batch_. Errors are caught per file, per flush and per category, so the pass
 * goes on with the next one. The two atomic flags carry requests from other threads into the pass.
 */
#include "search/fileindex/index_file_content.h"

#include <sys/stat.h>

#include <exception>

#include "datastore/file_cati.h"
#include "search/fileindex/content_messages.h"
#include "search/fileindex/content_rows.h"
#include "search/fileindex/file_row.h"
#include "util/log/log.h"

namespace quorvel::fileindex {
namespace {

constexpr int kPageSize = 1000;

}  // namespace

IndexFileContent::IndexFileContent(Deps deps) : deps_(std::move(deps)), batch_(deps_.indexer.stores) {}

void IndexFileContent::Start(std::stop_token stop) {
  while (RecvUnlessStopped(deps_.queues.content_wake, stop)) OnWake();
}

void IndexFileContent::NeedIndex(std::int32_t v) {
  // Any v other than 1 withdraws a request not yet begun; the wake is still sent, and OnWake then
  // returns at once.
  should_index_.store(v == 1);
  deps_.queues.content_wake.Send(1);
}

void IndexFileContent::CheckIndexDone() {
  should_index_.store(true);
  need_check_done_.store(true);
}

void IndexFileContent::OnWake() {
  if (!should_index_.load()) return;  // an earlier pass covered this wake
  // If the setting cannot be read, the pass still runs, without the retry round.
  bool retry_failed = false;
  try {
    retry_failed = deps_.retry_failed();
  } catch (const std::exception& e) {
    LOGE(msg::kContentPassFailed, e);
  }
  // Cleared before any row is read, so a request that comes in during the pass stays set and is
  // seen at the end. Clearing it afterwards would lose that request.
  should_index_.store(false);
  for (std::string_view cati : {datastore::FileCati::kCommonDoc, datastore::FileCati::kOtherDoc}) {
    try {
      AddContent(cati, retry_failed);
    } catch (const std::exception& e) {
      // A category whose rows cannot be read is left for the next pass; the run is still told.
      LOGE(msg::kContentPassFailed, std::string(cati), " ", e);
    }
  }
  LOGD(msg::kContentStatus1, should_index_.load() ? 1 : 0, 0);
  if (should_index_.load()) return;  // asked again meanwhile: that pass reports
  if (need_check_done_.exchange(false)) deps_.queues.content_done.Send(1);
  LOGD(msg::kContentStatus2);
}

void IndexFileContent::AddContent(std::string_view cati, bool retry_failed) {
  LOGD(msg::kAddContentBegin, std::string(cati));
  // The retry round goes first, so a file that fails in the second round is not tried again within
  // the same pass.
  if (retry_failed) HandleRows(cati, true);
  HandleRows(cati, false);
  LOGD(msg::kAddContentEnd, std::string(cati));
}

void IndexFileContent::HandleRows(std::string_view cati, bool retry_failed) {
  std::int64_t start = 0;
  for (;;) {
    const std::vector<NoContentRow> rows = GetNoContent(deps_.indexer.stores, start, kPageSize, cati, retry_failed);
    for (const NoContentRow& row : rows) {
      deps_.indexer.in_flight.WaitReq(deps_.indexer.clock);
      // Set before the extraction, so a file that throws is passed by and cannot hold the paging
      // at its row.
      start = row.InternalId;
      try {
        IndexFileInternalWithContent(row.Id, cati);
      } catch (const std::exception& e) {
        LOGE(msg::kContentFileFailed, row.Id, " ", e);
      }
    }
    // Writes what the flushes in between left, such as the last file of an odd count, before the
    // next page is read.
    FlushLogged(0);
    if (rows.size() < static_cast<std::size_t>(kPageSize)) return;
    LOGD(msg::kProcess, counter_);
  }
}

void IndexFileContent::IndexFileInternalWithContent(const std::string& path, std::string_view cati) {
  const std::string id = RowId(path);
  using datastore::ContentStatus;
  ContentStatus status;
  std::string text;
  struct stat st {};
  if (::stat(id.c_str(), &st) != 0) {
    LOGD(msg::kStatErr, id);
    status = ContentStatus::kMissing;
  } else {
    extract::remote::client::ExtractResult r = deps_.extract(id);
    // An error that still brought some text counts as done and the text is kept. No error and no
    // text is done too, as for an empty file; only an error without text is failed.
    status = (!r.HasError() || !r.text.empty()) ? ContentStatus::kDone : ContentStatus::kFailed;
    text = std::move(r.text);
  }
  if (auto queued = BatchIndexContent(batch_, cati, id, status, std::move(text)); !queued)
    LOGE(msg::kContentFileFailed, id, " ", queued.error());
  ++counter_;
  // With a batch size of 2, a flush follows files 2, 4, 6 and so on. The count runs on across
  // pages and categories.
  if (counter_ % kBatchSize == 0) FlushLogged(kBatchSize);
}

void IndexFileContent::FlushLogged(std::int32_t threshold) {
  try {
    batch_.Flush(threshold);
  } catch (const StoreError& e) {
    LOGE(msg::kContentPassFailed, e);  // the store has logged the statement; its rows stay pending
  }
}

}  // namespace quorvel::fileindex
