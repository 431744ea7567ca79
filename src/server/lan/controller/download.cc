/*
 * Sends the bytes of a file that passes three gates in turn: the download folders, the index, and
 * the type of the opened file. The cleaned path serves the index lookup and the name shown to the
 * client, while the resolved path is the one opened. The type is judged from the open descriptor,
 * so it belongs to the very file that is sent.
 */
#include <sys/stat.h>

#include <Poco/Net/HTTPServerResponse.h>

#include "bean/document_req.h"
#include "server/lan/controller/disposition.h"
#include "server/lan/controller/handlers.h"
#include "server/lan/controller/messages.h"
#include "server/lan/controller/open_shared.h"
#include "server/lan/controller/reply.h"
#include "server/lan/controller/send_file.h"
#include "server/lan/controller/shared_path.h"
#include "service/document.h"
#include "util/fields/json.h"
#include "util/fs/unique_fd.h"
#include "util/log/log.h"

namespace quorvel::server::lan::controller {

int RemoteDownLoad(const Deps& deps, LanRequest& r) {
  const auto [found, rights] = deps.permits.GetPermitInfo(r.username, r.password);
  const auto req = fields::ParseJson<bean::DocumentReq>(ReadJsonBody(r));
  const std::optional<SharedPath> path = PermittedPath(req.Id, rights.Download);
  if (!path) return SendFail(r, 404, msg::kNoRight, msg::kNoRight);
  LOGD(msg::kReq, fields::DumpJson(fields::ToJson(req)));

  bool indexed = false;
  try {
    indexed = service::IsExist(deps.stores, path->cleaned, req.FileCati);
  } catch (const StoreError&) {
    indexed = false;  // a category outside the nine holds nothing
  }
  if (!indexed) return SendFail(r, 200, msg::kNotIndexed, msg::kNotIndexed);

  const Expected<OpenedFile> opened = OpenShared(path->resolved);
  if (!opened) return SendFail(r, 200, msg::kStatFailed, msg::kStatFailed);
  const fs::UniqueFd fd(opened->fd);
  // Opening a folder for reading succeeds, so it has to be turned away here; pipes and devices are
  // caught by the next check.
  if (S_ISDIR(opened->st.st_mode)) return SendFail(r, 200, msg::kIsFolder, msg::kIsFolder);
  if (!S_ISREG(opened->st.st_mode)) return SendFail(r, 200, msg::kStatFailed, msg::kStatFailed);

  const auto slash = path->cleaned.rfind('/');
  r.resp.setContentType("application/octet-stream");
  // For "/a/b.txt" the name is "b.txt". Without a slash, npos + 1 wraps to 0 and the whole text is
  // used.
  r.resp.set("Content-Disposition", AttachmentDisposition(path->cleaned.substr(slash + 1)));
  return SendFile(r, fd.get(), opened->st);
}

}  // namespace quorvel::server::lan::controller
