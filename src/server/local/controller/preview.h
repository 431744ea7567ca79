#pragma once
// "/preview_image": a PNG thumbnail of the local image named by the query parameter "filename"
// (service/preview/image_preview.h), or a small non-image file as it is. Failures answer 404
// with the full envelope's fail form (data {}).
#include "server/local/controller/deps.h"
#include "server/local/controller/exchange.h"

namespace quorvel::server::local::controller {

Reply PreviewImage(const Deps& deps, const Request& request);

}  // namespace quorvel::server::local::controller
