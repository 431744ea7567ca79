#pragma once
// The content indexer: one long-lived task that extracts the text of pending "commondoc" and
// "otherdoc" files through the extraction services and stores it in t_content, where the content
// search finds it. Woken through ContentWakeQueue by the content step of an index run (which then
// waits on ContentDoneQueue) or by the change-record task.
//
// Every pass ends: rows are paged by internal_id, so each is handled at most once per pass, and
// a failing file or batch is logged and passed over. A run waiting on ContentDoneQueue is told
// when the pass that its wake starts has ended.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "extract/remote/client/extract_result.h"
#include "search/fileindex/batch_run.h"
#include "search/fileindex/run_steps.h"
#include "util/common/bounded_queue.h"
#include "util/common/clock.h"

namespace quorvel::fileindex {

class IndexFileContent final : public ContentIndexStep {
 public:
  using ExtractFn = std::function<extract::remote::client::ExtractResult(const std::string& path)>;

  struct Deps {
    ExtractFn extract;                // the text of one file
    std::function<bool()> retry_failed;  // the setup's "index_error_file", read once per pass
    BoundedQueue<int>* wake = nullptr;
    BoundedQueue<int>* done = nullptr;
    Clock* clock = &RealClock();      // for the waits while remote users are served
  };

  explicit IndexFileContent(Deps deps);

  std::int32_t Counter = 0;  // files handled since start-up; only the task touches it
  const std::int32_t BatchSize = 2;
  std::unique_ptr<BatchRun> Batch;
  std::atomic<std::int32_t> ShouldIndex{0};
  std::atomic<std::int32_t> IndexContentDone{0};
  std::atomic<std::int32_t> NeedCheckDone{0};

  // The task body: passes on each wake until stop is requested.
  void Start(std::stop_token stop);

  // Asks for a pass (v is 1) and wakes the task; used by the change-record task.
  void NeedIndex(std::int32_t v);
  // The content step of a run: asks for a pass that reports on the done queue when it ends.
  void CheckIndexDone() override;

  // Handles one value received from the wake queue: a pass when one was asked for.
  void OnWake();
  // One category's share of a pass.
  void AddContent(std::string_view cati, bool retry_failed);
  // Extracts one file and queues its status and text.
  void IndexFileInternalWithContent(const std::string& path, std::string_view cati);

 private:
  // Handles the rows that page after page gives, until a page is short.
  void HandleRows(std::string_view cati, bool retry_failed);
  // Flushes, logging instead of throwing: one failed batch never ends the pass.
  void FlushLogged(std::int32_t threshold);

  Deps deps_;
};

// The process-wide content indexer, over the extraction services and the indexing queues; made
// on first use.
IndexFileContent& GetIndexFileContent();

}  // namespace quorvel::fileindex
