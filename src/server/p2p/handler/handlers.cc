/*
 * Answers the requests that other machines send over a data channel. HandleRequest picks a handler
 * by command; the handler decodes the request's content, asks P2pInfo what the machine may reach,
 * does the work through the service layer and writes its reply with the functions of writers.h.
 * The requests for a single file share AdmitFile, which answers a refusal itself, so its callers
 * just return when it yields nothing. A handler has to finish with an end or error message,
 * because the asking side keeps waiting until one arrives or its wait runs out.
 */
#include "server/p2p/handler/handlers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "bean/file_info.h"
#include "bean/p2p_req.h"
#include "bean/search_info.h"
#include "server/p2p/handler/messages.h"
#include "server/p2p/handler/writers.h"
#include "server/p2p/rtc/rtc_codec.h"
#include "service/document.h"
#include "service/preview/image_preview.h"
#include "service/search.h"
#include "service/search_keyword.h"
#include "util/fields/json.h"
#include "server/lan/controller/open_shared.h"
#include "server/lan/controller/shared_path.h"
#include "util/fs/unique_fd.h"
#include "util/log/log.h"

namespace quorvel::p2p::handler {
namespace {

namespace lan = server::lan;
using bean::MetaOf;

// Sent as an error message, which ends the call on the asking side. The text is the same whatever
// the cause, so the caller cannot tell a wrong code from a path outside its folders or a missing
// download right.
void Refuse(const bean::RtcMessage& req, abstract::RtcResponseWriter& w) {
  WriteMeta(req.ID, bean::kRtcTypeError, w, MetaOf(msg::kFail, msg::kNotAuthorized, ""));
}

void FailWith(const bean::RtcMessage& req, abstract::RtcResponseWriter& w, const std::string& name,
              const std::string& message = "") {
  WriteMeta(req.ID, bean::kRtcTypeError, w, MetaOf(msg::kFail, name, message));
}

// Content that cannot be decoded is not reported: the record keeps its initial values and the
// request goes on with them, through the same admission as any other.
template <typename R>
R DecodeContent(const std::string& content) {
  R record{};
  if (auto j = rtc::DecodeRecord(content)) fields::FromJson(*j, record);
  return record;
}

// A request for one file: its paths when the machine is admitted to it (and, where asked, may
// download), none after a refusal has been answered. The path is cleaned and tested against the
// permitted folders as the LAN server tests its callers' paths, links resolved.
struct FileRequest {
  // The request as the caller wrote it. After admission its ID is only echoed in the download
  // head; store lookups use path.cleaned and file access uses path.resolved.
  bean::P2pDocumentReq doc;
  lan::controller::SharedPath path;
};
std::optional<FileRequest> AdmitFile(const Deps& deps, const bean::RtcMessage& req, const std::string& machine_id,
                                     bool needs_download, abstract::RtcResponseWriter& w) {
  auto doc = DecodeContent<bean::P2pDocumentReq>(req.Content);
  auto permit = deps.info.GetPermitInfo(machine_id, req.Token);
  // The path is tested only for an admitted machine, so a caller without a valid code or permit
  // causes no path lookup.
  auto path = permit.admitted ? lan::controller::PermittedPath(doc.ID, permit.folders) : std::nullopt;
  LOGD("AdmitFile:", permit.admitted, permit.folders.size(), permit.download, path.has_value());
  if (!path || (needs_download && !permit.download)) {
    Refuse(req, w);
    return std::nullopt;
  }
  return FileRequest{std::move(doc), std::move(*path)};
}

}  // namespace

// A refused ping is still sent as a normal result, of the end type, with the failure in its meta;
// the other handlers refuse with the error type. Both types end the call.
void Ping(const Deps& deps, const bean::RtcMessage& req, const std::string& machine_id, abstract::RtcResponseWriter& w) {
  LOGD("Ping:", machine_id);
  bean::Result result;
  result.Meta = deps.info.GetPermitInfo(machine_id, req.Token).admitted
                    ? MetaOf(msg::kSuccess, msg::kSuccess, "")
                    : MetaOf(msg::kFail, msg::kNotAuthorized, "");
  WriteResult(req.ID, w, result);
}

void Search(const Deps& deps, const bean::RtcMessage& req, const std::string& machine_id,
            abstract::RtcResponseWriter& w) {
  auto info = DecodeContent<bean::SearchInfo>(req.Content);
  auto permit = deps.info.GetPermitInfo(machine_id, req.Token);
  if (!permit.admitted) return Refuse(req, w);
  bean::Result result;
  // An admitted machine without folders gets an empty list and the total "0". Returning here also
  // means that the search never runs with an empty Dirs.
  if (permit.folders.empty()) {
    LOGD("folder:", 0);
    result.Data = nlohmann::ordered_json::array();
    result.Meta = MetaOf(msg::kSuccess, msg::kSuccess, msg::kSuccess);
    result.Meta.Total = "0";
    return WriteResult(req.ID, w, result);
  }
  // Whatever folders the caller names, the search stays within the permitted ones.
  info.Dirs = permit.folders;
  // Checked after Dirs is replaced, so the limits apply to the very record that is searched.
  if (auto allowed = service::CheckSearchLimits(info); !allowed) {
    LOGD("result err:", allowed.error().text);
    return FailWith(req, w, msg::kFail, allowed.error().text);
  }
  bean::FileInfoList found;
  try {
    found = service::ComplexSearch({deps.stores, deps.setup, deps.max_count}, info, info.FileCati);
  } catch (const StoreError& e) {
    LOGD("result err:", e.what());
    return FailWith(req, w, msg::kFail, e.what());
  }
  // Each hit carries the machine's download right, so the asking side can know it without trying a
  // download.
  for (auto& f : found.FileInfos) f.CouldDownload = permit.download;
  result.Data = fields::EncodeValue(found.FileInfos);
  result.Meta = MetaOf(msg::kSuccess, msg::kSuccess, msg::kSuccess);
  result.Meta.Total = std::to_string(found.Total);
  WriteResult(req.ID, w, result);
}

void Document(const Deps& deps, const bean::RtcMessage& req, const std::string& machine_id,
              abstract::RtcResponseWriter& w) {
  auto admitted = AdmitFile(deps, req, machine_id, false, w);
  if (!admitted) return;
  // Starts as a failure because the result must hold something before the try block; the lookup or
  // the catch replaces it. The error text then goes out as the meta's name, whereas Search sends
  // kFail as the name and the text as the message.
  Expected<bean::FileInfo> file = Fail("");
  try {
    file = service::Document(deps.stores, admitted->path.cleaned, admitted->doc.FileCati);
  } catch (const StoreError& e) {
    file = Fail(e.what());
  }
  if (!file) return FailWith(req, w, file.error().text);
  bean::Result result;
  result.Data = fields::ToJson(*file);
  result.Meta = MetaOf(msg::kSuccess, msg::kSuccess, "");
  WriteResult(req.ID, w, result);
}

// The reply is one head with id and size, then the content in parts, then an end message. With
// full reads, a file of 150000 bytes goes as parts of 64512, 64512 and 20976 bytes; an empty file
// gives a head with size 0 and the end message. An error message can take the place of whatever is
// still to come, so a receiver may hold part of a file when the call fails.
void Download(const Deps& deps, const bean::RtcMessage& req, const std::string& machine_id,
              abstract::RtcResponseWriter& w) {
  auto admitted = AdmitFile(deps, req, machine_id, true, w);
  if (!admitted) return;
  const bean::P2pDocumentReq& doc = admitted->doc;
  bool indexed = false;
  try {
    // A store failure leaves indexed false, so it is answered like a file that is not in the
    // index.
    indexed = service::IsExist(deps.stores, admitted->path.cleaned, doc.FileCati);
  } catch (const StoreError&) {
  }
  if (!indexed) return FailWith(req, w, msg::kNotInIndex);
  struct stat st {};
  if (::stat(admitted->path.resolved.c_str(), &st) != 0) return FailWith(req, w, msg::kStatFailed);
  if (S_ISDIR(st.st_mode)) return FailWith(req, w, msg::kIsFolder);
  auto opened = lan::controller::OpenShared(admitted->path.resolved);
  // The type is tested again on what was really opened, since the path may have changed after the
  // stat above. The descriptor is closed by hand here because no UniqueFd owns it yet.
  if (!opened || !S_ISREG(opened->st.st_mode)) {
    if (opened) ::close(opened->fd);
    return FailWith(req, w, msg::kOpenFailed);
  }
  fs::UniqueFd file(opened->fd);
  // The size in the head comes from the opened file and not from the earlier stat by path.
  st = opened->st;
  bean::FileInfo head;
  head.Id = doc.ID;
  head.Size = st.st_size;
  nlohmann::ordered_json head_json = {{"id", head.Id}, {"size", head.Size}};
  WriteResponse(req.ID, bean::kRtcTypeDownloadHead, w, rtc::EncodeRecord(head_json));
  std::vector<char> piece(bean::kRtcMaxContent);
  for (;;) {
    ssize_t n = ::read(file.get(), piece.data(), piece.size());
    // A read interrupted by a signal has moved no data and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailWith(req, w, msg::kReadFailed);
    if (n == 0) break;
    // The string takes exactly the n bytes read, as a read may return less than the buffer holds
    // and piece is used again in the next round.
    WriteResponse(req.ID, bean::kRtcTypeDownloadPart, w, std::string(piece.data(), static_cast<std::size_t>(n)));
  }
  WriteMeta(req.ID, bean::kRtcTypeEnd, w, MetaOf(msg::kSuccess, msg::kSuccess, ""));
}

// Needs the download right as well, since a preview hands out content. Unlike Download it sends no
// head and no parts: the whole preview must fit into a single end message.
void PreviewImage(const Deps& deps, const bean::RtcMessage& req, const std::string& machine_id,
                  abstract::RtcResponseWriter& w) {
  auto admitted = AdmitFile(deps, req, machine_id, true, w);
  if (!admitted) return;
  const std::string& id = admitted->path.resolved;
  struct stat st {};
  if (::stat(id.c_str(), &st) != 0)
    return FailWith(req, w, msg::kStatFailed, admitted->path.cleaned + msg::kStatFailed + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return FailWith(req, w, msg::kIsFolder);
  // The limit is on the source file and is tested before any conversion work; the size of the
  // finished preview is tested separately below.
  if (st.st_size > service::preview::kMaxPreviewBytes) return FailWith(req, w, msg::kTooLarge);
  auto opened = lan::controller::OpenShared(id);
  if (!opened) return FailWith(req, w, msg::kOpenFailed);
  fs::UniqueFd file(opened->fd);
  auto preview = service::preview::PreviewImage(id, deps.preview);
  if (!preview) return FailWith(req, w, preview.error().name, preview.error().message);
  // A thumbnail, or a small file that is no image, goes as one message.
  if (preview->body.size() > bean::kRtcMaxContent) return FailWith(req, w, msg::kConvertFailed);
  WriteResponse(req.ID, bean::kRtcTypeEnd, w, std::move(preview->body));
}

void HandleRequest(const Deps& deps, const bean::RtcMessage& req, const std::string& machine_id,
                   abstract::RtcResponseWriter& w) {
  // A new command needs a case here and a handler that closes with an end or error message.
  switch (req.Cmd) {
    case bean::kRtcCmdPing: return Ping(deps, req, machine_id, w);
    case bean::kRtcCmdSearch: return Search(deps, req, machine_id, w);
    case bean::kRtcCmdDownload: return Download(deps, req, machine_id, w);
    case bean::kRtcCmdDocument: return Document(deps, req, machine_id, w);
    case bean::kRtcCmdPreviewImage: return PreviewImage(deps, req, machine_id, w);
    default: return;  // the caller's call ends by its wait
  }
}

}  // namespace quorvel::p2p::handler
