#pragma once
// The local API writes the request log of the HTTP servers (util/http/request_log.h).
#include "util/http/request_log.h"

namespace quorvel::server::local {

using http::RequestLogLine;
using http::WriteRequestLog;

}  // namespace quorvel::server::local
