#pragma once
// "/start", "/start_manual_index", "/disks" and "/current_index_status/:file_cati": let indexing
// begin, ask for a manual run, list the disks, report content progress. All four reply with
// the short envelope.
#include "server/local/controller/deps.h"
#include "server/local/controller/exchange.h"

namespace quorvel::server::local::controller {

// Sends the start signal without ever waiting (a full queue already holds a pending start).
Reply Start(const Deps& deps, const Request& request);

// Body: ManualIndexReq. A folder that config::CheckFoldersAbsolute refuses fails the request with
// that text as name and message, before the coordinator is asked; otherwise fails with the
// coordinator's refusal as name and message.
Reply StartManualIndex(const Deps& deps, const Request& request);

// The mount points of the block-device file systems, in mount order; null when there are none
// or the mount table cannot be read (logged).
Reply Disks(const Deps& deps, const Request& request);

// The category is the path parameter "file_cati"; "all" gives zero counts. A name that is
// neither "all" nor one of the nine throws StoreError.
Reply CurrentIndexStatus(const Deps& deps, const Request& request);

}  // namespace quorvel::server::local::controller
