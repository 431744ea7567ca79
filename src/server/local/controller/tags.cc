/*
 * Decodes the request body, hands the work to the tag service and wraps the outcome in the full
 * envelope. Neither handler catches exceptions, so one from the service leaves before a reply is
 * built and a success meta means that the call returned.
 */
#include "server/local/controller/tags.h"

#include <chrono>

#include "bean/tag.h"
#include "server/local/controller/messages.h"
#include "service/tags.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::server::local::controller {

Reply TagFile(const Deps& deps, const Request& request) {
  const auto req = fields::ParseJson<bean::AddTagReq>(request.body);
  LOGD(msg::kReq, fields::DumpJson(fields::ToJson(req)));
  // Whole seconds since the epoch, taken once per request.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch()).count();
  service::TagFile(deps.stores, req.Id, req.FileCati, req.Tags, now);
  Result result;
  result.Meta = SuccessMeta();
  return FullReply(result);
}

Reply GetTags(const Deps& deps, const Request& request) {
  const auto req = fields::ParseJson<bean::SelectTagReq>(request.body);
  LOGD(msg::kReq, fields::DumpJson(fields::ToJson(req)));
  return FullReplyOf(service::GetTags(deps.stores, req.Keyword), SuccessMeta());
}

}  // namespace quorvel::server::local::controller
