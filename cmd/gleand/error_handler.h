#pragma once
// The guard around every request: a failure outside the extraction becomes one JSON reply, so
// that one failing request never ends the service.
#include <functional>

#include "http_reply.h"

namespace quorvel::gleand {

// Runs next; when it throws, logs the failure at error level and answers status 200 with
// {"errors": "unknowerror"}.
HttpReply errorHandlerGlobal(const std::function<HttpReply()>& next);

}  // namespace quorvel::gleand
