#include "extract/remote/client/extract_call.h"

#include <nlohmann/json.hpp>

#include "extract/remote/bean/extract_bean.h"
#include "extract/remote/client/messages.h"
#include "extract/remote/client/service_client.h"

namespace quorvel::extract::remote::client {
namespace {

std::string Dump(const nlohmann::json& j) {
  if (j.is_string()) return j.get<std::string>();
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

ExtractResult DecodeExtractReply(const std::string& body) {
  const auto j = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return {"", ExtractServiceError, std::string(msg::kHasErr) + msg::kNotJsonReply};
  if (auto errors = j.find("errors"); errors != j.end())
    return {"", ExtractServiceError, std::string(msg::kHasErr) + Dump(*errors)};
  bean::ExtractRes res;
  bean::DecodeExtractRes(body, res);
  if (res.Status == bean::kExtractFailed)
    return {std::move(res.Str), ExtractServiceError, std::string(msg::kHasErr) + res.ErrorInfo};
  return {std::move(res.Str), ExtractOk, ""};
}

std::string EncodeExtractRequest(const std::string& path) {
  return nlohmann::json{{"path", path}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ExtractResult PostExtract(Supervisor& service, const std::string& request_body, std::chrono::milliseconds timeout) {
  auto reply = PostToService(service, "/extract", request_body, timeout, msg::kImportError);
  if (!reply) return std::move(reply.error());
  return DecodeExtractReply(*reply);
}

}  // namespace quorvel::extract::remote::client
