#pragma once
// The file operation routes: delete and rename one file ("/delete_file", "/rename_file", JSON),
// and copy, move or delete a batch with progress ("/copy_file_batch", "/cut_file_batch",
// "/delete_file_batch", WebSocket). Each item names its category, whose index the operation
// (service/fileop.h) keeps in step. A store failure throws StoreError: a JSON route gets 500,
// a batch stream ends there and its connection is dropped.
#include "server/local/controller/deps.h"
#include "server/local/controller/exchange.h"
#include "server/local/controller/progress_stream.h"

namespace quorvel::server::local::controller {

// Body: FileDeleteReq. Data {}; meta success, or fail with the operation's error as message.
Reply DeleteFile(const Deps& deps, const Request& request);
// Body: FileRenameReq. As DeleteFile.
Reply RenameFile(const Deps& deps, const Request& request);

// Request: FileBatchCopyReq. Each item goes to to_folder under its own name (an item already
// there by the same path is passed over); after each a "progress" frame with BatchPercent and
// every fail_ids entry so far, then "complete" with the last percent.
void CopyFileBatch(const Deps& deps, ProgressStream& stream);
// Request: FileBatchCutReq. As CopyFileBatch, moving.
void CutFileBatch(const Deps& deps, ProgressStream& stream);
// Request: FileBatchDeleteReq. As CopyFileBatch, deleting each item.
void DeleteFileBatch(const Deps& deps, ProgressStream& stream);

}  // namespace quorvel::server::local::controller
