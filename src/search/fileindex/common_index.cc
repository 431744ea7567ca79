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
#include "datastore/stores.h"
#include "global/start_signal.h"
#include "search/fileindex/index_messages.h"
#include "search/fileindex/index_phase.h"
#include "search/fileindex/index_queues.h"
#include "service/config/config.h"
#include "service/config/full_run.h"
#include "service/config/keys.h"
#include "service/config/setup.h"
#include "util/common/spawn.h"
#include "util/log/log.h"

namespace quorvel::fileindex {
namespace {

std::atomic<std::int64_t> last_finish_time{0};

std::int64_t UnixSeconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// One side task of a run. Its failure is kept for the run, which decides what follows; the task
// itself always ends.
class StepTask {
 public:
  StepTask(std::string name, std::function<void()> body)
      : thread_(Spawn(std::move(name), [this, body = std::move(body)](std::stop_token) {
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
  std::optional<std::string> failure_;  // written by the task, read after it ended
  std::jthread thread_;
};

}  // namespace

CommonIndex::CommonIndex(Clock& clock, std::size_t walk_threads)
    : clock_(clock),
      fileName_(std::make_unique<fileindex::IndexFileName>(clock, walk_threads)),
      duplicate_(std::make_unique<fileindex::IndexDuplicate>(clock)) {}

void CommonIndex::SetSteps(RunSteps steps) {
  std::unique_lock lock(l);
  steps_ = steps;
}

Expected<void> CommonIndex::NeedIndex(std::int32_t run_type, std::vector<std::string> folders,
                                      std::vector<std::string> types) {
  std::unique_lock lock(l);
  if (IndexType.load() != IndexTypeIdle) return Fail(msg::kOtherIndexRunning);
  IsFullRun = folders.empty() && types.empty();
  CustomIndexFolder = std::move(folders);
  CustomIndexFileType = std::move(types);
  IndexType.store(run_type);
  IndexRequestQueue().Send(1);
  return {};
}

void CommonIndex::Start(std::stop_token stop) {
  if (!RecvUnlessStopped(global::StartSignal(), stop)) return;

  bool first_run = false;
  try {
    first_run = config::GetConfig(config::kAlreadyFullRun, config::kAlreadyFullRunDefault) == "0";
  } catch (const std::exception& e) {
    LOGE(msg::kRunFailed, e);
  }
  if (first_run) {
    {
      std::unique_lock lock(l);
      IndexType.store(IndexTypeInitialFull);
      CustomIndexFolder.clear();
      CustomIndexFileType.clear();
      IsFullRun = true;
    }
    PerformRun(stop);
  } else {
    SetIndexPhase(kPhaseDocDone);
  }
  NotifyPreparedObserver();

  while (RecvUnlessStopped(IndexRequestQueue(), stop)) {
    if (IndexType.load() != IndexTypeIdle) PerformRun(stop);
  }
}

void CommonIndex::PerformRun(const std::stop_token& stop) {
  try {
    Run(stop);
  } catch (const std::exception& e) {
    LOGE(msg::kRunFailed, e);
    SetIndexPhase(kPhaseDocDone);
  }
  std::unique_lock lock(l);
  IndexType.store(IndexTypeIdle);
}

void CommonIndex::Run(const std::stop_token& stop) {
  LOGD(msg::kRunStart, UnixSeconds(clock_.Now()));
  SetIndexPhase(kPhaseDocName);

  const config::SetupConfig setup = config::GetSetup();
  const std::string snapshot = config::EncodeSetup(setup);
  std::vector<std::string> folders, types;
  bool full_run;
  RunSteps steps;
  {
    std::shared_lock lock(l);
    folders = CustomIndexFolder;
    types = CustomIndexFileType;
    full_run = IsFullRun;
    steps = steps_;
  }

  fileName_->SetUp(setup, folders, types);

  if (full_run && steps.configSync != nullptr) {
    steps.configSync->SetUp(setup);
    if (config::GetConfig(config::kConfigSync, config::kConfigSyncDefault) == "0") {
      for (std::string_view cati : datastore::kAllFileCatis) steps.configSync->SyncConfig(cati);
      config::SetConfig(config::kConfigSync, config::CheckNeedFullRun(snapshot) ? "0" : "1");
    }
  }

  std::optional<StepTask> clean;
  if (full_run && !setup.KeepNonExistFile && steps.indexClean != nullptr) {
    clean.emplace("index-clean", [step = steps.indexClean] {
      for (std::string_view cati : datastore::kAllFileCatis) step->CheckIndex(cati);
    });
  }

  LOGD(msg::kStartCheckName);
  fileName_->CheckFileName();

  SetIndexPhase(kPhaseDocContent);
  LOGD(msg::kStartCheckIndex);
  StepTask duplicates("index-duplicate", [this] {
    for (std::string_view cati : datastore::kAllFileCatis) {
      if (cati != datastore::FileCati::kFolder) duplicate_->CheckDuplicate(cati);
    }
  });
  StepTask content("index-content", [this, step = steps.content, &stop] { ContentStep(step, stop); });

  std::optional<std::string> failure;
  for (StepTask* task : {clean ? &*clean : nullptr, &duplicates, &content}) {
    if (task == nullptr) continue;
    if (auto failed = task->Join(); failed && !failure) failure = failed;
  }
  if (failure) throw StoreError(*failure);

  if (!config::CheckNeedFullRun(snapshot)) config::SetConfig(config::kAlreadyFullRun, "1");
  SetIndexPhase(kPhaseDocDone);

  const std::int64_t now = UnixSeconds(clock_.Now());
  last_finish_time.store(now);
  config::SetConfig(config::kLastFinishTime, std::to_string(now));

  for (std::string_view cati : datastore::kAllFileCatis) {
    if (datastore::SqliteStore* store = datastore::GetDsByFileCati(cati)) store->TruncateWAL();
  }
  LOGD(msg::kRunEnd, now);
}

void CommonIndex::ContentStep(ContentIndexStep* content, const std::stop_token& stop) {
  if (content == nullptr) {
    LOGD(msg::kNoContentIndexer);
    return;
  }
  LOGD(msg::kAddContentStart);
  content->CheckIndexDone();
  ContentWakeQueue().Send(1);
  if (!RecvUnlessStopped(ContentDoneQueue(), stop)) throw std::runtime_error(msg::kStoppedInContentStep);
  LOGD(msg::kAddContentDone);
}

CommonIndex& GetCommonIndex() {
  // Made once and never destroyed: the coordinator's task uses it for the life of the process.
  static CommonIndex* index = new CommonIndex();
  return *index;
}

std::int64_t GetLastFinishTime() {
  std::int64_t cached = last_finish_time.load();
  if (cached != 0) return cached;
  const std::string text = config::GetConfig(config::kLastFinishTime, config::kLastFinishTimeDefault);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) value = 0;
  last_finish_time.store(value);
  return value;
}

void ResetLastFinishTime() { last_finish_time.store(0); }

}  // namespace quorvel::fileindex
