#include "server/local/controller/index_control.h"

#include <string>
#include <vector>

#include "global/start_signal.h"
#include "platform/mounts.h"
#include "search/fileindex/common_index.h"
#include "search/fileindex/index_phase.h"
#include "search/fileindex/run_types.h"
#include "server/local/controller/index_status.h"
#include "server/local/controller/manual_index_req.h"
#include "server/local/controller/messages.h"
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

Reply Start(const Request&) {
  LOGD(msg::kReqPlain);
  LOGD(msg::kData, "{}");
  LOGD(msg::kMeta, fields::DumpJson(ShortMetaJson(SuccessMeta())));
  global::EnableSysIndexStart();
  return ShortSuccess(nlohmann::ordered_json::object());
}

Reply StartManualIndex(const Request& request) {
  LOGD(msg::kReqPlain);
  auto req = fields::ParseJson<ManualIndexReq>(request.body);
  const Expected<void> asked =
      fileindex::GetCommonIndex().NeedIndex(fileindex::IndexTypeManual, std::move(req.CustomizeManualIndexFolder),
                                            std::move(req.CustomizeManualIndexType));
  Result result;
  result.Meta = asked ? SuccessMeta() : FailMeta(asked.error().text, asked.error().text);
  LOGD(msg::kMeta, fields::DumpJson(ShortMetaJson(result.Meta)));
  return ShortReply(result);
}

Reply Disks(const Request&) {
  const std::vector<std::string> disks = platform::MountPoints();
  return ShortSuccess(disks.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(disks));
}

Reply CurrentIndexStatus(const Request& request) {
  const auto cati = request.params.find("file_cati");
  controller::IndexStatus status = CountIndexStatus(cati == request.params.end() ? "" : cati->second);
  status.IndexStatus = fileindex::IndexPhase();
  return ShortSuccess(fields::ToJson(status));
}

}  // namespace quorvel::server::local::controller
