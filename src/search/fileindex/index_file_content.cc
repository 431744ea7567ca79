#include "search/fileindex/index_file_content.h"

#include <sys/stat.h>

#include <exception>

#include "datastore/file_cati.h"
#include "extract/remote/remote.h"
#include "global/in_flight.h"
#include "search/fileindex/content_messages.h"
#include "search/fileindex/content_rows.h"
#include "search/fileindex/file_row.h"
#include "search/fileindex/index_queues.h"
#include "search/fileindex/run_types.h"
#include "service/config/setup.h"
#include "util/log/log.h"

namespace quorvel::fileindex {
namespace {

constexpr int kPageSize = 1000;

}  // namespace

IndexFileContent::IndexFileContent(Deps deps) : Batch(GetBatchRun()), deps_(std::move(deps)) {}

void IndexFileContent::Start(std::stop_token stop) {
  while (RecvUnlessStopped(*deps_.wake, stop)) OnWake();
}

void IndexFileContent::NeedIndex(std::int32_t v) {
  ShouldIndex.store(v);
  IndexContentDone.store(0);
  deps_.wake->Send(1);
}

void IndexFileContent::CheckIndexDone() {
  ShouldIndex.store(1);
  IndexContentDone.store(0);
  NeedCheckDone.store(1);
}

void IndexFileContent::OnWake() {
  if (ShouldIndex.load() != 1) return;  // an earlier pass covered this wake
  bool retry_failed = false;
  try {
    retry_failed = deps_.retry_failed();
  } catch (const std::exception& e) {
    LOGE(msg::kContentPassFailed, e);
  }
  ShouldIndex.store(0);
  IndexContentDone.store(0);
  for (std::string_view cati : {datastore::FileCati::kCommonDoc, datastore::FileCati::kOtherDoc}) {
    try {
      AddContent(cati, retry_failed);
    } catch (const std::exception& e) {
      // A category whose rows cannot be read is left for the next pass; the run is still told.
      LOGE(msg::kContentPassFailed, std::string(cati), " ", e);
    }
  }
  LOGD(msg::kContentStatus1, ShouldIndex.load(), IndexContentDone.load());
  if (ShouldIndex.load() != 0) return;  // asked again meanwhile: that pass reports
  if (NeedCheckDone.exchange(0) == 1) deps_.done->Send(1);
  LOGD(msg::kContentStatus2);
}

void IndexFileContent::AddContent(std::string_view cati, bool retry_failed) {
  LOGD(msg::kAddContentBegin, std::string(cati));
  if (retry_failed) HandleRows(cati, true);
  HandleRows(cati, false);
  LOGD(msg::kAddContentEnd, std::string(cati));
}

void IndexFileContent::HandleRows(std::string_view cati, bool retry_failed) {
  std::int64_t start = 0;
  for (;;) {
    const std::vector<NoContentRow> rows = GetNoContent(start, kPageSize, cati, retry_failed);
    for (const NoContentRow& row : rows) {
      global::WaitReq(*deps_.clock);
      start = row.InternalId;
      try {
        IndexFileInternalWithContent(row.Id, cati);
      } catch (const std::exception& e) {
        LOGE(msg::kContentFileFailed, row.Id, " ", e);
      }
    }
    FlushLogged(0);
    if (rows.size() < static_cast<std::size_t>(kPageSize)) return;
    LOGD(msg::kProcess, Counter);
  }
}

void IndexFileContent::IndexFileInternalWithContent(const std::string& path, std::string_view cati) {
  const std::string id = RowId(path);
  std::int64_t status;
  std::string text;
  struct stat st {};
  if (::stat(id.c_str(), &st) != 0) {
    LOGD(msg::kStatErr, id);
    status = ContentMissing;
  } else {
    extract::remote::client::ExtractResult r = deps_.extract(id);
    status = (!r.HasError() || !r.text.empty()) ? ContentDone : ContentFailed;
    text = std::move(r.text);
  }
  if (auto queued = BatchIndexContent(*Batch, cati, id, status, std::move(text)); !queued)
    LOGE(msg::kContentFileFailed, id, " ", queued.error());
  ++Counter;
  if (Counter % BatchSize == 0) FlushLogged(BatchSize);
}

void IndexFileContent::FlushLogged(std::int32_t threshold) {
  try {
    Batch->Flush(threshold);
  } catch (const StoreError& e) {
    LOGE(msg::kContentPassFailed, e);  // the store has logged the statement; its rows stay pending
  }
}

IndexFileContent& GetIndexFileContent() {
  // Made once and never destroyed: its task runs for the life of the process.
  static IndexFileContent* indexer = new IndexFileContent(IndexFileContent::Deps{
      [](const std::string& path) { return extract::remote::Extract(path); },
      [] { return config::GetSetup().IndexErrorFile; }, &ContentWakeQueue(), &ContentDoneQueue(), &RealClock()});
  return *indexer;
}

}  // namespace quorvel::fileindex
