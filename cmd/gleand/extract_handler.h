#pragma once
// POST "/extract": the text of the document whose path the request names.
#include "http_reply.h"

namespace quorvel::gleand {

// Always status 200 with an ExtractRes. A body that is not a valid request gives an empty path,
// which fails in the extraction; a body over the cap fails without extracting anything.
HttpReply Extract(const RequestBody& body);

}  // namespace quorvel::gleand
