/*
 * Turns a failure caught around a handler into a log entry and, if the response is still unsent, a
 * JSON reply.
 */
#include "server/lan/error_handler.h"

#include <Poco/Net/HTTPServerResponse.h>
#include <nlohmann/json.hpp>

#include "server/lan/messages.h"
#include "util/http/exchange.h"
#include "util/log/log.h"

namespace quorvel::server::lan {

int ErrorHandlerHTTP(Poco::Net::HTTPServerResponse& resp, const std::exception_ptr& failure) {
  try {
    // Thrown again only to tell a std::exception, logged with its details, from anything else.
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    LOGE(msg::kHandlerFailed, e);
  } catch (...) {
    LOGE(msg::kHandlerFailed);
  }
  resp.setKeepAlive(false);
  if (resp.sent()) return static_cast<int>(resp.getStatus());
  http::SendReply(resp, 200, "application/json; charset=utf-8",
                  nlohmann::json{{"errors", msg::kUnknownError}}.dump());
  return 200;
}

}  // namespace quorvel::server::lan
