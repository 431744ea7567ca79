/*
 * Wraps envelopes into status 200 replies, failures included, and picks single parameters out of a
 * request's query.
 */
#include "server/local/controller/exchange.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

namespace quorvel::server::local::controller {

// The query is put behind "/?" so that Poco::URI can parse and decode it; of a repeated name the
// first value wins.
std::string QueryParameter(const std::string& query, const std::string& name) {
  try {
    for (const auto& [key, value] : Poco::URI("/?" + query).getQueryParameters())
      if (key == name) return value;
  } catch (const Poco::Exception&) {
  }
  return "";
}

Reply FullReply(const Result& result) { return Reply{200, kJsonContentType, EncodeFull(result), {}}; }

Reply ShortReply(const Result& result) { return Reply{200, kJsonContentType, EncodeShort(result), {}}; }

Reply FullSuccess(nlohmann::ordered_json data) {
  Result result;
  result.Data = std::move(data);
  result.Meta = SuccessMeta();
  return FullReply(result);
}

}  // namespace quorvel::server::local::controller
