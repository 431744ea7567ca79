#pragma once
// The peer-to-peer routes: switching access, a new verify code, and ping, search, document,
// download (a progress stream) and preview requests to other machines.
#include "server/local/controller/deps.h"
#include "server/local/controller/exchange.h"
#include "server/local/controller/progress_stream.h"

namespace quorvel::server::local::controller {

Reply P2pStart(const Deps& deps, const Request& request);
Reply P2pStop(const Deps& deps, const Request& request);
Reply P2pChangeToken(const Deps& deps, const Request& request);
Reply P2pPing(const Deps& deps, const Request& request);
Reply P2pSearch(const Deps& deps, const Request& request);
Reply P2pDocument(const Deps& deps, const Request& request);
Reply P2pPreviewImage(const Deps& deps, const Request& request);
void P2pDownLoad(const Deps& deps, ProgressStream& stream);

}  // namespace quorvel::server::local::controller
