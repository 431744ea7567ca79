/*
 * Reports whether image text recognition can run, and drives a batch of recognitions over a
 * progress stream. One progress record lives through the batch: it starts with every file pending,
 * each item's entry is changed in place, and the whole record is sent again. A later frame
 * therefore also shows the changes that had no frame of their own.
 */
#include "server/local/controller/ocr.h"

#include <algorithm>
#include <optional>
#include <string>

#include "bean/ocr.h"
#include "search/fileindex/index_image_file_content.h"
#include "server/local/controller/messages.h"
#include "server/local/controller/progress.h"
#include "util/common/file_ext.h"
#include "util/fields/json.h"
#include "util/fs/file_tests.h"
#include "util/log/log.h"

namespace quorvel::server::local::controller {
namespace {

bool IsOcrType(const std::string& id) {
  const std::optional<std::string> ext = common::FileExtLower(id);
  return ext && std::find(global::OcrTypes.begin(), global::OcrTypes.end(), *ext) != global::OcrTypes.end();
}

void Mark(bean::OCRInfo& info, ItemState state, std::string message) {
  info.Status = static_cast<int>(state);
  info.Message = std::move(message);
}

}  // namespace

Reply GetOcrInfo(const Deps& deps, const Request&) {
  // Has to run before the next statement, which reads the flags this call refreshes.
  deps.ocr_flags.InitOCRInfo();
  bean::OcrInfo info{deps.ocr_flags.OcrLibFound(), deps.ocr_flags.OcrSupported(),
                     {global::OcrTypes.begin(), global::OcrTypes.end()}};
  Result result;
  result.Data = fields::ToJson(info);
  result.Meta = SuccessMeta();
  return FullReply(result);
}

void Ocr(const Deps& deps, ProgressStream& stream) {
  const std::optional<bean::OcrReq> req = ReadRequestRecord<bean::OcrReq>(stream);
  if (!req) return;
  LOGD(msg::kReqOcr, fields::DumpJson(fields::ToJson(*req)));
  bean::FileOCRRes progress;
  for (const bean::DocumentReq& file : req->SourceFiles)
    progress.OcrInfos[file.Id] = {file.Id, static_cast<int>(ItemState::kPending), ""};

  fileindex::IndexImageFileContent indexer({deps.stores, deps.recognize});
  const int n = static_cast<int>(req->SourceFiles.size());
  for (int i = 0; i < n; ++i) {
    const std::string& id = req->SourceFiles[static_cast<std::size_t>(i)].Id;
    // Entries are keyed by id, so a file listed twice shares one entry and the later pass
    // overwrites the outcome of the earlier one.
    bean::OCRInfo& info = progress.OcrInfos[id];
    if (!fs::Exists(id)) {
      Mark(info, ItemState::kFailed, msg::kOcrFileMissing);
      // Percent is not updated on this path: the frame repeats the value of the last item that
      // reached the indexer.
      stream.Send(ProgressFrame(fields::ToJson(progress)));
      continue;
    }
    // No frame shows this state, because the next one goes out after the item has reached its
    // outcome.
    Mark(info, ItemState::kWorking, "");
    if (!IsOcrType(id)) {
      Mark(info, ItemState::kFailed, msg::kOcrTypeUnsupported);
      continue;
    }
    if (const Expected<void> done = indexer.IndexImageContent(id); done)
      Mark(info, ItemState::kDone, "");
    else
      Mark(info, ItemState::kFailed, done.error().text);
    // Counts by position in the list, skipped files included: the second of 4 files gives 45 even
    // if the first was missing.
    progress.Percent = BatchPercent(i, n);
    stream.Send(ProgressFrame(fields::ToJson(progress)));
  }
  stream.Send(CompleteFrame(fields::ToJson(progress)));
  LOGD(msg::kDoneOcr, n);
}

}  // namespace quorvel::server::local::controller
