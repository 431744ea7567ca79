/*
 * Serves file deletes, moves and copies by handing each item to the service layer and reporting
 * how it went. The JSON routes do one operation and reply through OperationReply. The batch routes
 * read one request record from the stream and pass its items to RunBatch with the operation to
 * apply; copy and move share TransferBatch, which works out the target path first. A failed item
 * is reported and the batch goes on, whereas an exception leaves RunBatch before the complete
 * frame.
 */
#include "server/local/controller/file_ops.h"

#include <functional>
#include <string>
#include <vector>

#include "bean/file_op.h"
#include "server/local/controller/messages.h"
#include "server/local/controller/progress.h"
#include "service/fileop.h"
#include "util/fields/json.h"
#include "util/fs/clean_path.h"
#include "util/log/log.h"

namespace quorvel::server::local::controller {
namespace {

Reply OperationReply(const Expected<void>& done) {
  Result result;
  // The operation's error goes into the message only; the name stays "fail" for every cause.
  result.Meta = done ? SuccessMeta() : FailMeta(kStatusFail, done.error().text);
  LOGD(msg::kMeta, fields::DumpJson(MetaJson(result.Meta)));
  return FullReply(result);
}

// "/a/b.txt" gives "b.txt", and a text without a slash comes back whole. One ending in a slash
// would give an empty name; TransferBatch hands in a cleaned path.
std::string LastElement(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

using ItemOperation = std::function<Expected<void>(const bean::DocumentReq&)>;

// Runs operation on each item in order, recording failures and sending a frame after each.
void RunBatch(ProgressStream& stream, const std::vector<bean::DocumentReq>& items, const ItemOperation& operation) {
  bean::FileBatchRes progress;
  const int n = static_cast<int>(items.size());
  for (int i = 0; i < n; ++i) {
    const bean::DocumentReq& item = items[static_cast<std::size_t>(i)];
    // FailIds is never cleared, so each frame repeats all failures up to then. An empty list skips
    // the loop and sends just the complete frame.
    if (const Expected<void> done = operation(item); !done) progress.FailIds.push_back({item.Id, done.error().text});
    progress.Percent = BatchPercent(i, n);
    stream.Send(ProgressFrame(fields::ToJson(progress)));
  }
  stream.Send(CompleteFrame(fields::ToJson(progress)));
}

using MoveOrCopy = Expected<void> (*)(const datastore::Stores&, const std::string&, const std::string&, bool,
                                      std::string_view);

// Copy and move batches: each item goes into to_folder under its own name; an item that is
// already there by that very path is passed over without a record.
void TransferBatch(const Deps& deps, ProgressStream& stream, MoveOrCopy operation) {
  const std::optional<bean::FileBatchCopyReq> req = ReadRequestRecord<bean::FileBatchCopyReq>(stream);
  if (!req) return;
  LOGD(msg::kReq, fields::DumpJson(fields::ToJson(*req)));
  RunBatch(stream, req->SourceFiles, [&](const bean::DocumentReq& item) -> Expected<void> {
    // Joined as paths join: no folder leaves the bare name, which the operation refuses as
    // relative rather than taking it for the root.
    const std::string name = LastElement(fs::CleanPath(item.Id));
    // Item "/a/b.txt" with folder "/c" gives "/c/b.txt". With folder "/a" the target equals the
    // item itself, which counts as done without running the operation.
    const std::string target = fs::CleanPath(req->ToFolder.empty() ? name : req->ToFolder + "/" + name);
    if (target == item.Id) return {};
    return operation(deps.stores, item.Id, target, req->Force, item.FileCati);
  });
}

}  // namespace

Reply DeleteFile(const Deps& deps, const Request& request) {
  const auto req = fields::ParseJson<bean::FileDeleteReq>(request.body);
  LOGD(msg::kReq, fields::DumpJson(fields::ToJson(req)));
  return OperationReply(service::DeleteFile(deps.stores, req.Id, req.FileCati));
}

Reply RenameFile(const Deps& deps, const Request& request) {
  const auto req = fields::ParseJson<bean::FileRenameReq>(request.body);
  LOGD(msg::kReq, fields::DumpJson(fields::ToJson(req)));
  // A rename is a move from From to To, through the same service call that CutFileBatch uses.
  return OperationReply(service::MoveFile(deps.stores, req.From, req.To, req.Force, req.FileCati));
}

void CopyFileBatch(const Deps& deps, ProgressStream& stream) { TransferBatch(deps, stream, &service::CopyFile); }

void CutFileBatch(const Deps& deps, ProgressStream& stream) { TransferBatch(deps, stream, &service::MoveFile); }

void DeleteFileBatch(const Deps& deps, ProgressStream& stream) {
  const std::optional<bean::FileBatchDeleteReq> req = ReadRequestRecord<bean::FileBatchDeleteReq>(stream);
  if (!req) return;
  LOGD(msg::kReqDeleteFileBatch, fields::DumpJson(fields::EncodeValue(req->Ids)));
  RunBatch(stream, req->Ids, [&](const bean::DocumentReq& item) {
    return service::DeleteFile(deps.stores, item.Id, item.FileCati);
  });
  LOGD(msg::kDoneDeleteFileBatch);
}

}  // namespace quorvel::server::local::controller
