#pragma once
// The six handlers of the LAN server. Each gets the caller's rights afresh from the permits
// (GetPermitInfo with the request's credentials) and limits its work to the folders granted:
// search folders to search, preview folders for document records and thumbnails, download
// folders for downloads, the one upload folder for uploads.
#include "server/lan/controller/deps.h"
#include "server/lan/controller/lan_request.h"

namespace quorvel::server::lan::controller {

// POST "/remote/ping": {"search": has search folders, "upload": has an upload folder}.
int RemotePing(const Deps& deps, LanRequest& r);
// POST "/remote/search": the local search over the caller's search folders only.
int RemoteSearch(const Deps& deps, LanRequest& r);
// POST "/remote/document": an indexed file's record with its text, inside the preview folders.
int RemoteDocument(const Deps& deps, LanRequest& r);
// POST "/remote/download": an indexed file's bytes, inside the download folders; byte ranges
// and conditional requests are answered.
int RemoteDownLoad(const Deps& deps, LanRequest& r);
// GET "/remote/preview_image?filename=": a PNG thumbnail of an image inside the preview
// folders; a small file that is no image is sent as it is.
int RemotePreviewImage(const Deps& deps, LanRequest& r);
// POST "/remote/upload": the multipart field "file" stored as a new file in the upload folder.
int RemoteUpload(const Deps& deps, LanRequest& r);

}  // namespace quorvel::server::lan::controller
