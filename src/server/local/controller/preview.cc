/*
 * Answers a request for a preview of a local file: a success passes the preview's bytes, content
 * type and headers on without an envelope, and a failure becomes a JSON envelope.
 */
#include "server/local/controller/preview.h"

#include <string>

#include "server/local/controller/messages.h"
#include "service/preview/image_preview.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::server::local::controller {

Reply PreviewImage(const Deps& deps, const Request& request) {
  const std::string path = QueryParameter(request.query, "filename");
  auto preview = service::preview::PreviewImage(path, service::preview::PreviewOptionsOf(deps.config));
  if (!preview) {
    Result result;
    result.Meta = FailMeta(preview.error().name, preview.error().message);
    LOGD(msg::kData, fields::DumpJson(result.Data));
    LOGD(msg::kMeta, fields::DumpJson(MetaJson(result.Meta)));
    Reply reply = FullReply(result);
    // Replaces the status that FullReply set, while the body still carries the cause.
    reply.status = 404;
    return reply;
  }
  return Reply{200, std::move(preview->content_type), std::move(preview->body), std::move(preview->headers)};
}

}  // namespace quorvel::server::local::controller
