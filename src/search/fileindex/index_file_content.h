#pragma once
// The content indexer: one long-lived task that extracts the text of pending "commondoc" and
// "otherdoc" files through the extraction services and stores it in t_content, where the content
// search finds it. Woken through the content wake queue by the content step of an index run
// (which then waits on the content done queue) or by the change-record task.
//
// Every pass ends: rows are paged by internal_id, so each is handled at most once per pass, and
// a failing file or batch is logged and passed over. A run waiting on the done queue is told
// when the pass that its wake starts has ended.
//
// Threads: the task runs passes (OnWake); NeedIndex and CheckIndexDone come from other threads
// and touch only the two atomic flags. Everything else is the task's alone.
#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "datastore/content_status.h"
#include "extract/remote/client/extract_result.h"
#include "search/fileindex/batch_run.h"
#include "search/fileindex/index_queues.h"
#include "search/fileindex/indexer_deps.h"
#include "search/fileindex/run_steps.h"

namespace quorvel::fileindex {

class IndexFileContent final : public ContentIndexStep {
 public:
  using ExtractFn = std::function<extract::remote::client::ExtractResult(const std::string& path)>;

  struct Deps {
    IndexerDeps indexer;
    ExtractFn extract;                   // the text of one file
    std::function<bool()> retry_failed;  // the setup's "index_error_file", read once per pass
    IndexQueues& queues;                 // content_wake and content_done
  };

  explicit IndexFileContent(Deps deps);

  // The task body: passes on each wake until stop is requested.
  void Start(std::stop_token stop);

  // Asks for a pass (v is 1) and wakes the task; used by the change-record task.
  void NeedIndex(std::int32_t v);
  // The content step of a run: asks for a pass that reports on the done queue when it ends.
  void CheckIndexDone() override;

  // Handles one value received from the wake queue: a pass when one was asked for.
  void OnWake();

 private:
  // One category's share of a pass.
  void AddContent(std::string_view cati, bool retry_failed);
  // Handles the rows that page after page gives, until a page is short.
  void HandleRows(std::string_view cati, bool retry_failed);
  // Extracts one file and queues its status and text.
  void IndexFileInternalWithContent(const std::string& path, std::string_view cati);
  // Flushes, logging instead of throwing: one failed batch never ends the pass.
  void FlushLogged(std::int32_t threshold);

  static constexpr std::int32_t kBatchSize = 2;

  Deps deps_;
  BatchRun batch_;
  std::int32_t counter_ = 0;               // files handled since start-up
  std::atomic<bool> should_index_{false};   // a pass is asked for
  std::atomic<bool> need_check_done_{false};  // a run waits for the end of the next pass
};

}  // namespace quorvel::fileindex
