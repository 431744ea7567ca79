/*
 * Coordinates indexing runs on one long-lived task and hands parts of each run to side tasks.
 * NeedIndex stores the request and its run type under l_, then signals a queue; Start wakes on
 * that and calls PerformRun, which goes through Run and sets the type back to idle, even after a
 * failure. The run type is thus both the reported status and the gate against overlapping
 * requests. Run works on copies of the request and the steps, so steps registered after it has
 * copied them count only from the next run.
 */
#include "search/fileindex/common_index.h"

#include <charconv>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "datastore/file_cati.h"
#include "search/fileindex/index_messages.h"
#include "service/config/keys.h"
#include "util/base/unix_time.h"
#include "util/common/spawn.h"
#include "util/log/log.h"

namespace quorvel::fileindex {
namespace {

// One side task of a run. Its failure is kept for the run, which decides what follows; the task
// itself always ends.
class StepTask {
 public:
  StepTask(std::string name, std::function<void()> body)
      : thread_(Spawn(std::move(name), [this, body = std::move(body)](std::stop_token) {
          // An exception leaving a thread's body would end the process, so it is turned into text
          // for Join to return.
          try {
            body();
          } catch (const std::exception& e) {
            LOGE(msg::kStepFailed, e);
            failure_ = e.what();
          }
        })) {}
  StepTask(const StepTask&) = delete;
  StepTask& operator=(const StepTask&) = delete;

  // Waits for the end of the task; its failure, if any.
  std::optional<std::string> Join() {
    if (thread_.joinable()) thread_.join();
    return failure_;
  }

 private:
  // Declared before thread_, so it exists before the task can write it and is destroyed only after
  // the thread has been joined.
  std::optional<std::string> failure_;  // written by the task, read after it ended
  std::jthread thread_;
};

}  // namespace

CommonIndex::CommonIndex(Deps deps)
    : deps_(deps),
      file_name_(IndexFileName::Deps{deps.indexer, deps.config, deps.walk_threads}),
      duplicate_(deps.indexer) {}

void CommonIndex::SetSteps(RunSteps steps) {
  std::unique_lock lock(l_);
  steps_ = steps;
}

Expected<void> CommonIndex::NeedIndex(std::int32_t run_type, std::vector<std::string> folders,
                                      std::vector<std::string> types) {
  // Testing for idle and storing the new type under one exclusive lock keeps two callers from both
  // being accepted.
  std::unique_lock lock(l_);
  if (index_type_.load() != IndexTypeIdle) return Fail(msg::kOtherIndexRunning);
  is_full_run_ = folders.empty() && types.empty();
  custom_index_folder_ = std::move(folders);
  custom_index_file_type_ = std::move(types);
  index_type_.store(run_type);
  deps_.queues.request.Send(1);
  return {};
}

void CommonIndex::Start(std::stop_token stop) {
  if (!RecvUnlessStopped(deps_.start.Queue(), stop)) return;

  bool first_run = false;
  try {
    // If this read throws, first_run stays false: no first run is made, and the task goes on to
    // serve requests.
    first_run = deps_.config.GetConfig(config::kAlreadyFullRun, config::kAlreadyFullRunDefault) == "0";
  } catch (const std::exception& e) {
    LOGE(msg::kRunFailed, e);
  }
  if (first_run) {
    {
      // Set directly instead of through NeedIndex; from here on NeedIndex refuses requests until
      // PerformRun is done.
      std::unique_lock lock(l_);
      index_type_.store(IndexTypeInitialFull);
      custom_index_folder_.clear();
      custom_index_file_type_.clear();
      is_full_run_ = true;
    }
    PerformRun(stop);
  } else {
    phase_.Set(kPhaseDocDone);
  }
  // Sent even when the first run failed or was not needed, so observers are not left waiting for a
  // success.
  deps_.queues.first_run.NotifyPreparedObserver();

  while (RecvUnlessStopped(deps_.queues.request, stop)) {
    // The first run replaces a request accepted before it. That request's signal is still queued,
    // finds the type idle and starts nothing.
    if (index_type_.load() != IndexTypeIdle) PerformRun(stop);
  }
}

void CommonIndex::PerformRun(const std::stop_token& stop) {
  try {
    Run(stop);
  } catch (const std::exception& e) {
    LOGE(msg::kRunFailed, e);
    // Run may have thrown in any phase; without this the reported phase would stay at the one that
    // failed.
    phase_.Set(kPhaseDocDone);
  }
  std::unique_lock lock(l_);
  index_type_.store(IndexTypeIdle);
}

void CommonIndex::Run(const std::stop_token& stop) {
  LOGD(msg::kRunStart, UnixSeconds(deps_.indexer.clock.Now()));
  phase_.Set(kPhaseDocName);

  const config::SetupConfig setup = deps_.setup.GetSetup();
  // Taken at the start, so both later checks are given the setup this run began with.
  const std::string snapshot = config::EncodeSetup(setup);
  std::vector<std::string> folders, types;
  bool full_run;
  RunSteps steps;
  {
    std::shared_lock lock(l_);
    folders = custom_index_folder_;
    types = custom_index_file_type_;
    full_run = is_full_run_;
    steps = steps_;
  }

  if (full_run && steps.configSync != nullptr) {
    steps.configSync->SetUp(setup);
    if (deps_.config.GetConfig(config::kConfigSync, config::kConfigSyncDefault) == "0") {
      for (std::string_view cati : datastore::kAllFileCatis) steps.configSync->SyncConfig(cati);
      deps_.config.SetConfig(config::kConfigSync, deps_.setup.CheckNeedFullRun(snapshot) ? "0" : "1");
    }
  }

  // Runs beside the walk. If the walk throws, destroying this object still waits for the task to
  // end.
  std::optional<StepTask> clean;
  if (full_run && !setup.KeepNonExistFile && steps.indexClean != nullptr) {
    clean.emplace("index-clean", [step = steps.indexClean] {
      for (std::string_view cati : datastore::kAllFileCatis) step->CheckIndex(cati);
    });
  }

  LOGD(msg::kStartCheckName);
  file_name_.CheckFileName(WalkSettings::From(setup, folders, types));

  phase_.Set(kPhaseDocContent);
  LOGD(msg::kStartCheckIndex);
  StepTask duplicates("index-duplicate", [this] {
    for (std::string_view cati : datastore::kAllFileCatis) {
      if (cati != datastore::FileCati::kFolder) duplicate_.CheckDuplicate(cati);
    }
  });
  // Capturing stop by reference is sound because the task is joined before Run returns or unwinds.
  StepTask content("index-content", [this, step = steps.content, &stop] { ContentStep(step, stop); });

  std::optional<std::string> failure;
  // Every task is joined before the outcome is decided, and the first failure in this order wins:
  // if duplicates and content both fail, the text from duplicates is thrown.
  for (StepTask* task : {clean ? &*clean : nullptr, &duplicates, &content}) {
    if (task == nullptr) continue;
    if (auto failed = task->Join(); failed && !failure) failure = failed;
  }
  if (failure) throw StoreError(*failure);

  // While the stored value stays "0", the next Start makes a full run again.
  if (!deps_.setup.CheckNeedFullRun(snapshot)) deps_.config.SetConfig(config::kAlreadyFullRun, "1");
  phase_.Set(kPhaseDocDone);

  const std::int64_t now = UnixSeconds(deps_.indexer.clock.Now());
  last_finish_time_.store(now);
  deps_.config.SetConfig(config::kLastFinishTime, std::to_string(now));

  for (std::string_view cati : datastore::kAllFileCatis) deps_.indexer.stores.StoreOf(cati).TruncateWAL();
  LOGD(msg::kRunEnd, now);
}

void CommonIndex::ContentStep(ContentIndexStep* content, const std::stop_token& stop) {
  if (content == nullptr) {
    LOGD(msg::kNoContentIndexer);
    return;
  }
  LOGD(msg::kAddContentStart);
  content->CheckIndexDone();
  deps_.queues.content_wake.Send(1);
  // Being stopped here throws, so that Run does not record an unfinished run as complete.
  if (!RecvUnlessStopped(deps_.queues.content_done, stop)) throw std::runtime_error(msg::kStoppedInContentStep);
  LOGD(msg::kAddContentDone);
}

std::int64_t CommonIndex::GetLastFinishTime() {
  std::int64_t cached = last_finish_time_.load();
  // 0 stands for "not loaded yet".
  if (cached != 0) return cached;
  const std::string text = deps_.config.GetConfig(config::kLastFinishTime, config::kLastFinishTimeDefault);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts a leading number, so "17x" would give 17; the end check turns it into 0.
  if (ec != std::errc() || end != text.data() + text.size()) value = 0;
  last_finish_time_.store(value);
  return value;
}

}  // namespace quorvel::fileindex
