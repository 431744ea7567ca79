/*
 * Builds a handler factory around one immutable Route, which the factory shares with each
 * PostHandler it makes. For each request the factory picks one of three handlers from the headers,
 * method and path, before the body is read. The chosen handler then writes the reply.
 */
#include "util/http/single_route.h"

#include <memory>

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include "util/http/exchange.h"
#include "util/http/request_checks.h"

namespace quorvel::http {
namespace {

using Poco::Net::HTTPRequestHandler;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

struct Route {
  std::string path;
  std::size_t max_body_bytes;
  // Requests served on different worker threads share this one function, and no lock is taken
  // around the call, so it must bear concurrent use.
  BodyHandler handler;
};

class PostHandler final : public HTTPRequestHandler {
 public:
  explicit PostHandler(std::shared_ptr<const Route> route) : route_(std::move(route)) {}
  void handleRequest(HTTPServerRequest& req, HTTPServerResponse& resp) override {
    std::string body;
    // A body over the limit may leave unread bytes that would be taken for the next request, hence
    // no keep-alive; it is set before SendReply sends the headers.
    if (!ReadBodyUpTo(req, route_->max_body_bytes, body)) resp.setKeepAlive(false);
    SendReply(resp, HTTPServerResponse::HTTP_OK, "application/json; charset=utf-8", route_->handler(body));
  }

 private:
  std::shared_ptr<const Route> route_;
};

class NotFound final : public HTTPRequestHandler {
  void handleRequest(HTTPServerRequest&, HTTPServerResponse& resp) override {
    SendReply(resp, HTTPServerResponse::HTTP_NOT_FOUND, "text/plain", "404 page not found");
  }
};

class Refused final : public HTTPRequestHandler {
 public:
  explicit Refused(Refusal refusal) : refusal_(refusal) {}
  void handleRequest(HTTPServerRequest& req, HTTPServerResponse& resp) override { SendRefusal(req, resp, refusal_); }

 private:
  const Refusal refusal_;
};

class SingleRouteFactory final : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  explicit SingleRouteFactory(std::shared_ptr<const Route> route) : route_(std::move(route)) {}
  HTTPRequestHandler* createRequestHandler(const HTTPServerRequest& req) override {
    // Checked ahead of the route, so a foreign Host gets 403 even on an unknown path.
    if (const auto refusal = CheckHelperRequest(req)) return new Refused(*refusal);
    // Method and path must both match: a GET on the route's own path gets 404, not 405. The query
    // takes no part in the comparison.
    if (req.getMethod() == Poco::Net::HTTPRequest::HTTP_POST && SplitTarget(req.getURI()).path == route_->path)
      return new PostHandler(route_);
    return new NotFound;
  }

 private:
  std::shared_ptr<const Route> route_;
};

}  // namespace

Poco::Net::HTTPRequestHandlerFactory* SinglePostRoute(std::string path, std::size_t max_body_bytes,
                                                      BodyHandler handler) {
  return new SingleRouteFactory(
      std::make_shared<const Route>(Route{std::move(path), max_body_bytes, std::move(handler)}));
}

}  // namespace quorvel::http
