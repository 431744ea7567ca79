/*
 * Answers four short-envelope routes by passing each request to the part that does the work: the
 * start signal, the index coordinator, the mount list or the content counts. Apart from a refused
 * manual run, the replies built here report success, even when the disks cannot be read.
 * Exceptions from parsing or counting are not caught here.
 */
#include "server/local/controller/index_control.h"

#include <string>
#include <vector>

#include "platform/mounts.h"
#include "search/fileindex/run_types.h"
#include "server/local/controller/index_status.h"
#include "server/local/controller/manual_index_req.h"
#include "server/local/controller/messages.h"
#include "service/config/folder_valid.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::server::local::controller {
namespace {

Reply ShortSuccess(nlohmann::ordered_json data) {
  Result result;
  result.Data = std::move(data);
  result.Meta = SuccessMeta();
  return ShortReply(result);
}

}  // namespace

Reply Start(const Deps& deps, const Request&) {
  LOGD(msg::kReqPlain);
  LOGD(msg::kData, "{}");
  LOGD(msg::kMeta, fields::DumpJson(ShortMetaJson(SuccessMeta())));
  deps.start.EnableSysIndexStart();
  return ShortSuccess(nlohmann::ordered_json::object());
}

Reply StartManualIndex(const Deps& deps, const Request& request) {
  LOGD(msg::kReqPlain);
  auto req = fields::ParseJson<ManualIndexReq>(request.body);
  // The folders are checked while still in req. After that they and the types are moved out to the
  // coordinator, so req must not be read past that call.
  Expected<void> asked = config::CheckFoldersAbsolute(req.CustomizeManualIndexFolder);
  if (asked)
    asked = deps.index.NeedIndex(fileindex::IndexTypeManual, std::move(req.CustomizeManualIndexFolder),
                                 std::move(req.CustomizeManualIndexType));
  Result result;
  result.Meta = asked ? SuccessMeta() : FailMeta(asked.error().text, asked.error().text);
  LOGD(msg::kMeta, fields::DumpJson(ShortMetaJson(result.Meta)));
  return ShortReply(result);
}

Reply Disks(const Deps& deps, const Request&) {
  // A mounts function in deps, when set, takes the place of the platform's mount table.
  const Expected<std::vector<std::string>> disks = deps.mounts ? deps.mounts() : platform::ReadMountPoints();
  if (!disks) {
    LOGE(msg::kDiskErr, disks.error());
    return ShortSuccess(nullptr);
  }
  // An empty vector would be encoded as [], so null is chosen explicitly.
  return ShortSuccess(disks->empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(*disks));
}

Reply CurrentIndexStatus(const Deps& deps, const Request& request) {
  const auto cati = request.params.find("file_cati");
  // A missing parameter is passed on as an empty category name.
  controller::IndexStatus status = CountIndexStatus(deps.stores, cati == request.params.end() ? "" : cati->second);
  // The phase comes from the coordinator, not from the stores that the counts are read from.
  status.IndexStatus = deps.index.Phase();
  return ShortSuccess(fields::ToJson(status));
}

}  // namespace quorvel::server::local::controller
