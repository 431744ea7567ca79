/*
 * Passes a handler's reply through unchanged and turns an exception into a fixed JSON reply
 * instead.
 */
#include "error_handler.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "messages.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::gleand {
namespace {

HttpReply UnknownError() {
  nlohmann::ordered_json body{{"errors", kUnknownError}};
  return {200, kJsonContentType, fields::DumpJson(body)};
}

}  // namespace

HttpReply errorHandlerGlobal(const std::function<HttpReply()>& next) {
  try {
    return next();
  } catch (const std::exception& e) {
    LOGE(e.what());
    return UnknownError();
  } catch (...) {
    // Something not derived from std::exception carries no text to log, so only the reply remains.
    return UnknownError();
  }
}

}  // namespace quorvel::gleand
