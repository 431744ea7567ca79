#include "server/local/controller/preview.h"

#include <charconv>
#include <cstdint>
#include <string>

#include <Poco/Exception.h>
#include <Poco/URI.h>

#include "server/local/controller/messages.h"
#include "service/config/keys.h"
#include "service/preview/image_preview.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::server::local::controller {
namespace {

std::int64_t MaxPixels(const Deps& deps) {
  const std::string text = deps.config.GetConfig(config::kPreviewMaxPixels, config::kPreviewMaxPixelsDefault);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return service::preview::kMaxPixelsDefault;
  return value;
}

}  // namespace

Reply PreviewImage(const Deps& deps, const Request& request) {
  const std::string path = QueryParameter(request.query, "filename");
  auto preview = service::preview::PreviewImage(path, {MaxPixels(deps)});
  if (!preview) {
    Result result;
    result.Meta = FailMeta(preview.error().name, preview.error().message);
    LOGD(msg::kData, fields::DumpJson(result.Data));
    LOGD(msg::kMeta, fields::DumpJson(MetaJson(result.Meta)));
    Reply reply = FullReply(result);
    reply.status = 404;
    return reply;
  }
  return Reply{200, std::move(preview->content_type), std::move(preview->body), std::move(preview->headers)};
}

}  // namespace quorvel::server::local::controller
