#pragma once
// "/upload_files": sends local files to another machine's LAN server, one after another, which
// stores them in the upload folder it granted this machine's stored user. Frames report each
// file's state and share sent, and the batch's percent.
#include "server/local/controller/deps.h"
#include "server/local/controller/progress_stream.h"

namespace quorvel::server::local::controller {

void UploadFiles(const Deps& deps, ProgressStream& stream);

}  // namespace quorvel::server::local::controller
