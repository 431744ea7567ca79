// The local API's route table in the order of registration.
#include "server/local/controller/config_handlers.h"
#include "server/local/controller/config_remote.h"
#include "server/local/controller/feishu.h"
#include "server/local/controller/file_ops.h"
#include "server/local/controller/index_control.h"
#include "server/local/controller/ocr.h"
#include "server/local/controller/p2p.h"
#include "server/local/controller/preview.h"
#include "server/local/controller/progress_stream.h"
#include "server/local/controller/remote_server.h"
#include "server/local/controller/tags.h"
#include "server/local/controller/search.h"
#include "server/local/controller/upload_files.h"
#include "server/local/route_table.h"

namespace quorvel::server::local {
namespace {

namespace c = controller;

constexpr const char* GET = "GET";
constexpr const char* POST = "POST";

// The handler goes into the fourth field and the stream slot stays empty, the mirror of Stream
// below, so a row built by these helpers fills at most one of the two. The method is a parameter
// because a few of these routes, /preview_image among them, use GET. Leaving the handler out gives
// a route with an empty Handler.
Route Json(const char* method, const char* path, controller::Handler handler = {}) {
  return Route{method, path, Envelope::kFull, std::move(handler), {}};
}
// Fixed to POST, and the handler has no default, so a short route cannot be declared without one.
// It differs from Json(POST, ...) by Envelope::kShort alone, so swapping the two helpers on a row
// still compiles but changes the envelope recorded for that path.
Route Short(const char* path, controller::Handler handler) {
  return Route{POST, path, Envelope::kShort, std::move(handler), {}};
}
// GET, because the opening handshake of a WebSocket is an HTTP GET request. The plain handler slot
// is left empty and the stream handler takes the last field.
Route Stream(const char* path, StreamHandler handler = {}) {
  return Route{GET, path, Envelope::kFull, {}, std::move(handler)};
}

}  // namespace

// Two local binders, with and stream, turn plain functions into the closures that the routes
// store. The table is returned by value, but its closures keep a reference to deps and not a copy,
// so a temporary passed here would leave every handler with a dangling reference.
RouteTable LocalRoutes(const controller::Deps& deps) {
  // Binds a handler to the deps; they outlive the server that holds the table.
  auto with = [&deps](controller::Reply (*handler)(const controller::Deps&, const controller::Request&)) {
    // The inner capture refers to the caller's deps object itself, not to the binder's capture of
    // it, so it stays valid after the binder is gone at the return. The handler is a function
    // pointer and is copied.
    return controller::Handler([&deps, handler](const controller::Request& r) { return handler(deps, r); });
  };
  // A progress route: upgraded to a WebSocket, then run with the deps on the stream.
  auto stream = [&deps](void (*route)(const controller::Deps&, controller::ProgressStream&)) {
    return StreamHandler([&deps, route](Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) {
      // The route function sees neither the HTTP request nor the response: it works through the
      // deps and the stream that ServeProgress passes back. Its pointer is copied once more, so
      // this callback does not depend on the closure around it.
      controller::ServeProgress(req, resp, [&deps, route](controller::ProgressStream& s) { route(deps, s); });
    });
  };
  // The row Json(POST, "/search", ...) becomes {"POST", "/search", kFull, handler, {}}, while
  // Stream("/ocr", ...) becomes {"GET", "/ocr", kFull, {}, stream handler}. The signature of the
  // function decides the binder: one that returns a Reply goes through with, one that takes a
  // ProgressStream goes through stream.
  return RouteTable({
      Short("/document", with(c::Document)),
      Json(POST, "/search", with(c::Search)),
      Json(GET, "/preview_image", with(c::PreviewImage)),
      Json(POST, "/set_config", with(c::SetConfig)),
      Json(POST, "/get_config", with(c::GetConfig)),
      Json(POST, "/set_setup_config", with(c::SetSetupConfig)),
      Json(POST, "/get_setup_config", with(c::GetSetupConfig)),
      Json(POST, "/get_ocr_info", with(c::GetOcrInfo)),
      Json(POST, "/get_alreadyfullrun_config", with(c::GetAlreadyFullRunConfig)),
      Json(POST, "/select_duplicate", with(c::SelectDuplicate)),
      Json(POST, "/get_tags", with(c::GetTags)),
      Json(POST, "/tag_file", with(c::TagFile)),
      Short("/start", with(c::Start)),
      Short("/start_manual_index", with(c::StartManualIndex)),
      Short("/disks", with(c::Disks)),
      Short("/current_index_status/:file_cati", with(c::CurrentIndexStatus)),
      Json(POST, "/delete_file", with(c::DeleteFile)),
      Stream("/copy_file_batch", stream(c::CopyFileBatch)),
      Stream("/cut_file_batch", stream(c::CutFileBatch)),
      Json(POST, "/rename_file", with(c::RenameFile)),
      Stream("/delete_file_batch", stream(c::DeleteFileBatch)),
      Json(POST, "/start_remote_server", with(c::StartRemoteServer)),
      Json(POST, "/stop_remote_server", with(c::StopRemoteServer)),
      Json(POST, "/p2p/document", with(c::P2pDocument)),
      Stream("/p2p/download", stream(c::P2pDownLoad)),
      Json(GET, "/p2p/preview_image", with(c::P2pPreviewImage)),
      Json(POST, "/p2p/search", with(c::P2pSearch)),
      Json(POST, "/p2p/ping", with(c::P2pPing)),
      Json(POST, "/p2p/start", with(c::P2pStart)),
      Json(POST, "/p2p/stop", with(c::P2pStop)),
      Json(POST, "/p2p/change_token", with(c::P2pChangeToken)),
      Json(POST, "/remote_access_permit/add", with(c::AccessPermitAdd)),
      Json(POST, "/remote_access_permit/del", with(c::AccessPermitDel)),
      Json(POST, "/remote_access_permit/list", with(c::AccessPermitList)),
      Json(POST, "/remote_access/add", with(c::AccessAdd)),
      Json(POST, "/remote_access/del", with(c::AccessDel)),
      Json(POST, "/remote_access/list", with(c::AccessList)),
      Json(POST, "/remote_access/refresh", with(c::AccessRefresh)),
      Json(POST, "/remote_access_permit_ip/add", with(c::AccessPermitIPAdd)),
      Json(POST, "/remote_access_permit_ip/del", with(c::AccessPermitIPDel)),
      Json(POST, "/remote_access_permit_ip/edit", with(c::AccessPermitIPEdit)),
      Json(POST, "/remote_access_permit_ip/list", with(c::AccessPermitIPList)),
      Json(POST, "/remote_access_permit_ip/control", with(c::AccessPermitIPControl)),
      Json(POST, "/remote_access/listsearch", with(c::AccessListForSearch)),
      Json(POST, "/remote_access/listupload", with(c::AccessListForUpload)),
      Stream("/upload_files", stream(c::UploadFiles)),
      Stream("/ocr", stream(c::Ocr)),
      Json(POST, "/feishu/search", with(c::FeiShuSearch)),
      Stream("/feishu/download", stream(c::FeiShuDownload)),
      Json(POST, "/feishu/init", with(c::FeiShuInit)),
      Json(POST, "/feishu/info", with(c::FeiShuInfo)),
      Json(GET, "/feishu/auth", with(c::FeiShuAuth)),
  });
}

}  // namespace quorvel::server::local
