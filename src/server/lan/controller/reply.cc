/*
 * Builds the replies of the LAN handlers and reads their JSON bodies. SendFail fills a failed
 * result and passes it to SendResult, which encodes it and hands it to SendEncodedResult, the one
 * place that logs the meta and writes to the response.
 */
#include "server/lan/controller/reply.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include "bean/result_json.h"
#include "server/lan/controller/messages.h"
#include "util/http/exchange.h"
#include "util/log/log.h"

namespace quorvel::server::lan::controller {

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";

int SendResult(LanRequest& r, int status, const bean::Result& result) {
  return SendEncodedResult(r, status, result.Meta, bean::EncodeResult(result));
}

int SendEncodedResult(LanRequest& r, int status, const bean::Meta& meta, const std::string& envelope) {
  // The meta serves the log alone; the client gets the envelope as passed in.
  LOGD(msg::kMeta, fields::JsonText(meta));
  http::SendReply(r.resp, status, kJsonContentType, envelope);
  return status;
}

int SendFail(LanRequest& r, int status, const std::string& name, const std::string& message) {
  bean::Result result;
  result.Meta.Status = bean::kStatusFail;
  result.Meta.Name = name;
  result.Meta.Message = message;
  return SendResult(r, status, result);
}

bean::Meta BareSuccessMeta() {
  bean::Meta meta;
  meta.Status = meta.Name = bean::kStatusSuccess;
  return meta;
}

std::string ReadJsonBody(LanRequest& r) {
  std::string body;
  try {
    if (!http::ReadBodyUpTo(r.req, kMaxJsonBody, body)) r.resp.setKeepAlive(false);
  } catch (const Poco::Exception&) {
    // A partly read body is dropped, so the caller decodes nothing rather than a cut-off record.
    body.clear();
    r.resp.setKeepAlive(false);
  }
  return body;
}

}  // namespace quorvel::server::lan::controller
