/*
 * Fetches a document in one of two ways: a "file" is downloaded in a single client call, while an
 * editor document is exported by creating a task, polling it by its ticket and downloading the
 * file it names. Any failing step ends the call with its error, and nothing is retried. The
 * calling thread is blocked for the whole wait.
 */
#include "feishu/core/download.h"

#include <fmt/printf.h>

#include "feishu/core/local_name.h"
#include "feishu/core/messages.h"
#include "util/log/log.h"

namespace quorvel::feishu::core {
namespace {

// Job statuses from here up are failures; 0 is done, and the rest count as still running.
constexpr std::int64_t kJobFailedFrom = 100;

}  // namespace

Expected<void> Downloader::DownloadFile(const std::string& user_token, const std::string& type,
                                        const std::string& title, const std::string& /*modified_time*/,
                                        const std::string& token, const std::string& local_path) const {
  LOGD(msg::kDownloadFile, title, local_path, type);
  // Checked before any request is sent; past the next line, only types that can be exported
  // remain.
  if (!CheckCouldDownload(type)) return Fail(msg::kTypeNotSupported);
  if (type == "file") return deps_.client.DownloadFile(user_token, token, local_path);
  return ExportFile(user_token, ExportExtension(local_path), token, type, local_path);
}

Expected<void> Downloader::ExportFile(const std::string& user_token, const std::string& file_extension,
                                      const std::string& token, const std::string& type,
                                      const std::string& local_path) const {
  const auto created = deps_.client.CreateExportTask(user_token, file_extension, token, type);
  if (!created) return tl::unexpected(created.error());
  if (created->Code != 0) return Fail(fmt::sprintf(msg::kCreateExportFailed, created->Code, created->Msg));
  const std::string ticket = created->Data.Ticket;

  auto query = deps_.client.QueryExportTask(user_token, token, ticket);
  for (int polls = 1;; ++polls) {
    if (!query) return tl::unexpected(query.error());
    // Refers into query, so it is bound anew in each round and must not be used after query is
    // reassigned below.
    const auto& result = query->Data.Result;
    if (result.JobStatus == 0) break;
    if (result.JobStatus >= kJobFailedFrom)
      return Fail(fmt::sprintf(msg::kExportFailed, result.JobStatus, result.JobErrorMsg));
    // Tested after the status, so a job found done on the last allowed poll still succeeds. The
    // first query comes without a wait: with 150 polls and 2000 ms there are at most 149 waits,
    // 298 seconds in all.
    if (polls >= deps_.max_polls)
      return Fail(fmt::sprintf(msg::kExportUnfinished, polls, result.JobStatus));
    deps_.clock.SleepFor(deps_.poll_interval);
    query = deps_.client.QueryExportTask(user_token, token, ticket);
  }
  Expected<void> done = deps_.client.DownloadExportTask(user_token, query->Data.Result.FileToken, local_path);
  LOGD(msg::kExportDownloaded, done ? std::string() : done.error().text, local_path);
  return done;
}

}  // namespace quorvel::feishu::core
