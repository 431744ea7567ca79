/*
 * Takes each credential from its header first and from the query second, independently, so a user
 * name from a header can go with a password from the query. For a repeated query key the first
 * value counts.
 */
#include "server/lan/controller/credentials.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/URI.h>

#include "util/log/log.h"

namespace quorvel::server::lan::controller {

std::string QueryValue(std::string_view query, std::string_view key) {
  try {
    Poco::URI uri;
    // The query goes in undecoded: decoding it earlier would let an encoded "&" split a value.
    uri.setRawQuery(std::string(query));
    for (const auto& [name, value] : uri.getQueryParameters())
      if (name == key) return value;
  } catch (const Poco::Exception&) {
  }
  return {};
}

Credentials GetUserInfo(const Poco::Net::HTTPServerRequest& req, std::string_view query) {
  Credentials c;
  c.username = req.get("Username", "");
  LOGD("client username: ", c.username);
  if (c.username.empty()) c.username = QueryValue(query, "username");
  c.password = req.get("Password", "");
  if (c.password.empty()) c.password = QueryValue(query, "password");
  return c;
}

}  // namespace quorvel::server::lan::controller
