#pragma once
// The route table: method and path of every route, the envelope form it answers in, and its
// handler. A route whose handler has not been wired yet answers 404 like an unknown path.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/local/controller/deps.h"
#include "server/local/controller/exchange.h"

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Poco::Net

namespace quorvel::server::local {

enum class Envelope { kFull, kShort };

// A WebSocket progress route: takes over the request and its connection.
using StreamHandler = std::function<void(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse&)>;

struct Route {
  std::string method;
  std::string path;  // a segment ":name" matches any one non-empty segment
  Envelope envelope = Envelope::kFull;
  controller::Handler handler;  // JSON and image routes
  StreamHandler stream;         // WebSocket routes

  bool Wired() const { return handler || stream; }
};

struct RouteMatch {
  const Route* route = nullptr;
  std::map<std::string, std::string> params;
};

class RouteTable {
 public:
  explicit RouteTable(std::vector<Route> routes) : routes_(std::move(routes)) {}

  // The first route, in table order, with this method and a path that matches exactly (no
  // redirect of a trailing slash, no query). None when nothing matches.
  std::optional<RouteMatch> Find(std::string_view method, std::string_view path) const;

  const std::vector<Route>& Routes() const { return routes_; }

 private:
  std::vector<Route> routes_;
};

// The local API's routes, in the order of registration, their handlers bound to deps.
RouteTable LocalRoutes(const controller::Deps& deps);

}  // namespace quorvel::server::local
