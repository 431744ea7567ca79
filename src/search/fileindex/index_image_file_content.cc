/*
 * Turns one image into stored text in a single pass: index row check, file status, recognition,
 * then a queued write that is flushed at once. Missing and failed images are written too, each
 * with its status, and the caller still gets the error of the failed step.
 */
#include "search/fileindex/index_image_file_content.h"

#include <sys/stat.h>

#include <cerrno>

#include "datastore/content_status.h"
#include "datastore/file_cati.h"
#include "search/fileindex/content_messages.h"
#include "search/fileindex/content_rows.h"
#include "search/fileindex/file_row.h"
#include "util/fs/sys_error.h"
#include "util/log/log.h"

namespace quorvel::fileindex {

IndexImageFileContent::IndexImageFileContent(Deps deps) : deps_(std::move(deps)), batch_(deps_.stores) {}

Expected<void> IndexImageFileContent::IndexImageContent(const std::string& path) {
  using datastore::ContentStatus;
  constexpr std::string_view cati = datastore::FileCati::kImage;
  const std::string id = RowId(path);
  if (!IsExistOnlyName(deps_.stores, id, cati)) {
    LOGD(msg::kImageNotIndexed, id);
    return Fail(msg::kImageNotIndexedText);
  }

  ContentStatus status;
  std::string text;
  Expected<void> outcome;
  struct stat st {};
  if (::stat(id.c_str(), &st) != 0) {
    // errno is taken here, before the log call below can change it.
    outcome = fs::SysFail("stat", id, errno);
    LOGD(msg::kStatErr, id);
    status = ContentStatus::kMissing;
  } else {
    extract::remote::client::ExtractResult r = deps_.recognize(id);
    // Reads r.text, so it must stay ahead of the move below. Text that comes with an error counts
    // as done, and that error is then not returned.
    status = (!r.HasError() || !r.text.empty()) ? ContentStatus::kDone : ContentStatus::kFailed;
    if (status != ContentStatus::kDone) outcome = Fail(r.error);
    text = std::move(r.text);
  }
  if (auto queued = BatchIndexContent(batch_, cati, id, status, std::move(text)); !queued) return queued;
  batch_.Flush(0);
  return outcome;
}

}  // namespace quorvel::fileindex
