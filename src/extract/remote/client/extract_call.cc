/*
 * Builds the extraction request, posts it to a supervised service and turns the outcome into an
 * ExtractResult.
 */
#include "extract/remote/client/extract_call.h"

#include <nlohmann/json.hpp>

#include "extract/remote/client/messages.h"
#include "extract/remote/client/service_client.h"

namespace quorvel::extract::remote::client {

std::string EncodeExtractRequest(const std::string& path) {
  // Invalid UTF-8 in the path becomes U+FFFD, where the default handler would throw.
  return nlohmann::json{{"path", path}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ExtractResult PostExtract(Supervisor& service, const std::string& request_body, std::chrono::milliseconds timeout) {
  auto reply = PostToService(service, "/extract", request_body, timeout, msg::kImportError);
  // A failed exchange returns here, so only a received body is decoded.
  if (!reply) return std::move(reply.error());
  return DecodeExtractReply(*reply);
}

}  // namespace quorvel::extract::remote::client
