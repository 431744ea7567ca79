/*
 * Tells a client what its permit allows, by testing whether the granted search folders and the
 * upload folder are empty. The answer comes from the permit list alone; the request body is not
 * read.
 */
#include "bean/remote_service.h"
#include "server/lan/controller/handlers.h"
#include "server/lan/controller/reply.h"
#include "util/fields/json.h"

namespace quorvel::server::lan::controller {

int RemotePing(const Deps& deps, LanRequest& r) {
  const auto [found, rights] = deps.permits.GetPermitInfo(r.username, r.password);
  bean::RemoteService service;
  service.Search = !rights.Search.empty();
  service.Upload = !rights.Upload.empty();  // whether it exists is the upload's question
  bean::Result result;
  result.Data = fields::ToJson(service);
  result.Meta = BareSuccessMeta();
  return SendResult(r, 200, result);
}

}  // namespace quorvel::server::lan::controller
