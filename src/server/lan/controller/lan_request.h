#pragma once
// One admitted request as a handler sees it: the HTTP exchange and the caller's credentials.
// Each handler writes exactly one reply and gives its status for the request log.
#include <string>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Poco::Net

namespace quorvel::server::lan::controller {

struct Deps;

struct LanRequest {
  Poco::Net::HTTPServerRequest& req;
  Poco::Net::HTTPServerResponse& resp;
  std::string query;  // the text after "?", undecoded
  std::string username;
  std::string password;  // a secret: never logged
};

using Handler = int (*)(const Deps&, LanRequest&);

}  // namespace quorvel::server::lan::controller
