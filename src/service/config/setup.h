#pragma once
// The process-wide current setup, and the queues told about every saved setup.
//
// Locks: the setup lock guards the current setup and is held while a new setup is stored, so
// the table and memory never disagree; the observer lock guards the observer list. Neither is
// held while a full queue is waited on. Order: setup lock before the store's locks.
#include "service/config/setup_config.h"
#include "util/common/bounded_queue.h"

namespace quorvel::config {

// A copy of the current setup, loaded from the table first when it has not been loaded.
SetupConfig GetSetup();

// Stamps setup with the current time, stores it under "DocfolderSetting", makes it the current
// setup, then sends 1 to every observer. A store failure throws StoreError and leaves the
// current setup as it was.
void SetSetup(SetupConfig setup);

// Adds a queue told about every saved setup. The queue must outlive every later SetSetup (the
// tasks' queues live as long as the process).
void AddConfigObserver(BoundedQueue<int>& queue);

// Sends 1 on every observer queue in the order they were added, waiting while a queue is full.
void NotifyObserver();

// Forgets the current setup and the observers, as at start; the next GetSetup loads again.
// For tests, which run many starts in one process.
void ResetSetupState();

}  // namespace quorvel::config
