/*
 * Answers with the stored record of one file: the rights and the JSON body are read, the path is
 * checked against the preview folders, then the store is asked. Failures also go out with HTTP
 * status 200, so the body tells them apart.
 */
#include "bean/document_req.h"
#include "server/lan/controller/handlers.h"
#include "server/lan/controller/messages.h"
#include "server/lan/controller/reply.h"
#include "server/lan/controller/shared_path.h"
#include "service/document.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::server::lan::controller {

int RemoteDocument(const Deps& deps, LanRequest& r) {
  const auto [found, rights] = deps.permits.GetPermitInfo(r.username, r.password);
  const auto req = fields::ParseJson<bean::DocumentReq>(ReadJsonBody(r));
  const std::optional<SharedPath> path = PermittedPath(req.Id, rights.Preview);
  // Decided before the store is asked, so the reply does not reveal whether a forbidden path is
  // indexed.
  if (!path) return SendFail(r, 200, msg::kNoRight, msg::kNoRight);
  LOGD(msg::kReq, fields::DumpJson(fields::ToJson(req)));

  // Begins as a failure, so that a returned failure and a thrown StoreError both leave through the
  // check below.
  Expected<bean::FileInfo> file = Fail("");
  try {
    file = service::Document(deps.stores, path->cleaned, req.FileCati);
  } catch (const StoreError& e) {
    file = Fail(e.what());
  }
  if (!file) return SendFail(r, 200, bean::kStatusFail, file.error().text);
  bean::Result result;
  result.Data = fields::ToJson(*file);
  result.Meta.Status = result.Meta.Name = result.Meta.Message = bean::kStatusSuccess;
  return SendResult(r, 200, result);
}

}  // namespace quorvel::server::lan::controller
