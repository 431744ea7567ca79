#pragma once
// "/tag_file" and "/get_tags" (service/tags.h). A file that is not indexed, an unknown category
// or a failing statement throws StoreError, which the server answers with 500 and an empty body.
#include "server/local/controller/deps.h"
#include "server/local/controller/exchange.h"

namespace quorvel::server::local::controller {

// Body: AddTagReq. Data {} and the success meta.
Reply TagFile(const Deps& deps, const Request& request);
// Body: SelectTagReq. Data: the Tag rows ([] when none) and the success meta.
Reply GetTags(const Deps& deps, const Request& request);

}  // namespace quorvel::server::local::controller
