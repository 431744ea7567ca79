#pragma once
// The steps of an index run that other indexers provide: setup reconciliation, removal of
// vanished files and the content indexer. The coordinator holds each through one of these
// interfaces; a step that is not registered is skipped, and the run still completes.
#include <string_view>

#include "service/config/setup_config.h"

namespace quorvel::fileindex {

// Brings a category store in line with a changed setup before the walk of a full run.
class ConfigSyncStep {
 public:
  virtual ~ConfigSyncStep() = default;
  // Takes the settings of the run's copy of the setup.
  virtual void SetUp(const config::SetupConfig& setup) = 0;
  virtual void SyncConfig(std::string_view cati) = 0;
};

// Deletes the rows of files that no longer exist; runs beside the walk of a full run.
class IndexCleanStep {
 public:
  virtual ~IndexCleanStep() = default;
  virtual void CheckIndex(std::string_view cati) = 0;
};

// The content indexer's side of the content step. The coordinator calls CheckIndexDone, then
// sends 1 on the content wake queue and waits for one value on the content done queue; the
// indexer must send that value when the pass that follows ends (or release the run otherwise).
class ContentIndexStep {
 public:
  virtual ~ContentIndexStep() = default;
  // Asks for a pass and marks that a run waits for its end, before the wake is sent, so that
  // the pass it starts reports to the waiting run.
  virtual void CheckIndexDone() = 0;
};

// Not owned; each must outlive the coordinator's use of it.
struct RunSteps {
  ConfigSyncStep* configSync = nullptr;
  IndexCleanStep* indexClean = nullptr;
  ContentIndexStep* content = nullptr;
};

}  // namespace quorvel::fileindex
