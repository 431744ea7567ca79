#pragma once
// The credentials of a LAN request: the headers "Username" and "Password" (any case), each
// falling back to the query key "username" or "password" when absent or empty.
#include <string>
#include <string_view>

namespace Poco::Net {
class HTTPServerRequest;
}  // namespace Poco::Net

namespace quorvel::server::lan::controller {

struct Credentials {
  std::string username;
  std::string password;
};

Credentials GetUserInfo(const Poco::Net::HTTPServerRequest& req, std::string_view query);

// The decoded value of a query key; empty when absent or malformed.
std::string QueryValue(std::string_view query, std::string_view key);

}  // namespace quorvel::server::lan::controller
