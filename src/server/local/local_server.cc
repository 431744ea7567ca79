/*
 * Answers the local API's HTTP requests from a table of routes. Listen binds a port, and the
 * constructor packs routes, port, body cap and origin callback into one State that the factory and
 * its handlers share. A handler's Serve runs the checks in order, calls the route and returns the
 * status, which handleRequest logs. Nothing is served between Listen and Start; Stop sets a flag
 * under the mutex, and that flag releases Wait.
 */
#include "server/local/local_server.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <istream>
#include <optional>
#include <string>
#include <utility>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include "server/local/allowed_origins.h"
#include "server/local/controller/client_gone.h"
#include "server/local/controller/envelope.h"
#include "server/local/messages.h"
#include "server/local/request_guard.h"
#include "server/local/request_log.h"
#include "util/http/exchange.h"
#include "util/http/request_checks.h"
#include "util/http/server.h"
#include "util/log/log.h"

namespace quorvel::server::local {

// Handlers on several threads use this at once, so allowed_origins must bear concurrent calls.
// port is the bound port, against which Host and Origin are compared.
struct LocalServer::State {
  RouteTable routes;
  int port = 0;
  std::size_t max_body_bytes = 0;
  std::function<std::vector<std::string>()> allowed_origins;
};

namespace {

using Poco::Net::HTTPRequestHandler;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

// Progress streams hold a thread for as long as a batch runs: room for many at once, and a
// queue for the connections that wait meanwhile.
// A request's line and headers must arrive within head_timeout, its body within
// body_base_timeout plus its length at the minimum rate; an idle kept-alive connection is closed
// after keep_alive_seconds, and the longest waiting first beyond max_waiting connections.
const http::ServerSizes kSizes{.min_threads = 4,
                               .max_threads = 64,
                               .max_queued = 512,
                               .thread_idle_seconds = 10,
                               .request_timeout_seconds = 30,
                               .keep_alive_seconds = 5,
                               .head_timeout = std::chrono::seconds(5),
                               .body_base_timeout = std::chrono::seconds(10),
                               .body_min_bytes_per_second = 256 << 10,
                               .max_waiting = 512};

using http::Target;

// The response stream writes in 4 KiB pieces, a system call each: a page of search results
// (tens of KiB) goes straight onto the connection instead.
constexpr std::size_t kStreamedBodyBytes = 4 << 10;

void Send(HTTPServerRequest& req, HTTPServerResponse& resp, const controller::Reply& reply) {
  for (const auto& [name, value] : reply.headers) resp.set(name, value);
  // A body of exactly 4096 bytes still takes the short way; 4097 takes the long one.
  if (reply.body.size() > kStreamedBodyBytes) {
    http::SendLongReply(req, resp, reply.status, reply.content_type, reply.body);
  } else {
    http::SendReply(resp, reply.status, reply.content_type, reply.body);
  }
}

controller::Reply FailReply(int status, Envelope form, const char* message) {
  controller::Result result;
  result.Meta = controller::FailMeta(controller::kStatusFail, message);
  return {status, controller::kJsonContentType,
          form == Envelope::kShort ? controller::EncodeShort(result) : controller::EncodeFull(result), {}};
}

controller::Reply NotFound() { return {404, "text/plain", msg::kNotFound, {}}; }

// A chunked body has no length known in advance, so it counts as a body even if it turns out
// empty; "Content-Length: 0" does not count, and the connection can stay open.
bool HasBody(const HTTPServerRequest& req) {
  return req.getChunkedTransferEncoding() || (req.hasContentLength() && req.getContentLength64() > 0);
}

// The whole body, or none when it is longer than max_bytes. A body that breaks off counts as
// what arrived of it: decoding is lenient anyway.
std::optional<std::string> ReadBody(HTTPServerRequest& req, std::size_t max_bytes) {
  std::string body;
  try {
    if (!http::ReadBodyUpTo(req, max_bytes, body)) return std::nullopt;
  } catch (const Poco::Exception&) {
  }
  return body;
}

class ApiRequestHandler final : public HTTPRequestHandler {
 public:
  explicit ApiRequestHandler(std::shared_ptr<const LocalServer::State> state) : state_(std::move(state)) {}

  void handleRequest(HTTPServerRequest& req, HTTPServerResponse& resp) override {
    // The steady clock measures the duration, since a change of the wall clock would distort it.
    const auto start = std::chrono::steady_clock::now();
    const Target target = http::SplitTarget(req.getURI());
    int status = 500;
    try {
      status = Serve(req, resp, target);
    } catch (const std::exception& e) {
      LOGE(msg::kHandlerAborted, target.path, " ", e);
      status = Abort(req, resp);
    } catch (...) {
      LOGE(msg::kHandlerAborted, target.path);
      status = Abort(req, resp);
    }
    // Reached after an abort too. Only the path is passed on, so the query stays out of the log;
    // for a stream route the duration covers the whole stream.
    WriteRequestLog(RequestLogLine(std::time(nullptr), status, std::chrono::steady_clock::now() - start,
                                   req.clientAddress().host().toString(), req.getMethod(), target.path));
  }

 private:
  int Serve(HTTPServerRequest& req, HTTPServerResponse& resp, const Target& target) {
    const std::optional<RouteMatch> match = state_->routes.Find(req.getMethod(), target.path);
    // Chosen before the checks, so that even a refusal comes in the envelope form of the matched
    // route; an unknown path gets the full form.
    const Envelope form = match ? match->route->envelope : Envelope::kFull;
    const bool has_body = HasBody(req);

    // With doubled length headers the end of the body is in doubt, so the connection is closed
    // whatever has_body says.
    if (const auto refusal = http::CheckSingleHeaders(req)) {
      http::DropBody(req);
      return Answer(req, resp, FailReply(refusal->status, form, refusal->message), true);
    }
    if (!HostAllowed(req.get("Host", ""), state_->port))
      return Answer(req, resp, FailReply(403, form, msg::kForbiddenHost), has_body);
    // Absent and empty differ: without the header the request passes, while an empty value matches
    // neither the own nor a listed origin and gets 403.
    std::optional<std::string> origin;
    if (req.has("Origin")) origin = req.get("Origin");
    if (!OriginAllowed(origin, state_->port, state_->allowed_origins))
      return Answer(req, resp, FailReply(403, form, msg::kForbiddenOrigin), has_body);
    // A failed lookup is reported only here, so a foreign Host or Origin gets 403 for known and
    // unknown paths alike.
    if (!match || !match->route->Wired()) return Answer(req, resp, NotFound(), has_body);

    const Route& route = *match->route;
    // A stream route writes its own response, so the body reading and Answer below are skipped;
    // the logged status is the one it left in resp.
    if (route.stream) {
      route.stream(req, resp);
      return static_cast<int>(resp.getStatus());
    }
    controller::Request request{req.getMethod(), target.path,  target.query,
                                match->params,   {},           controller::ClientGoneCheck(req)};
    if (has_body) {
      std::optional<std::string> body = ReadBody(req, state_->max_body_bytes);
      // Reading stopped at the cap with the rest still on the connection, hence true for
      // unread_body.
      if (!body) return Answer(req, resp, FailReply(413, form, msg::kBodyTooLarge), true);
      request.body = std::move(*body);
    }
    return Answer(req, resp, route.handler(request), false);
  }

  // Sends the reply; a body left unread would be taken for the next request, so the connection
  // is closed after it instead.
  static int Answer(HTTPServerRequest& req, HTTPServerResponse& resp, const controller::Reply& reply,
                    bool unread_body) {
    if (unread_body) resp.setKeepAlive(false);
    Send(req, resp, reply);
    return reply.status;
  }

  // An aborted handler: status 500 with an empty body, when nothing was sent yet.
  static int Abort(HTTPServerRequest& req, HTTPServerResponse& resp) {
    // Once a response has begun, a second one would be mixed into it; this 500 is then only for
    // the log.
    if (resp.sent()) return 500;
    // Called from within a catch block: an exception from this send, say because the client is
    // gone, would leave handleRequest before the log line.
    try {
      // The handler may have stopped before the body was read to its end.
      resp.setKeepAlive(false);
      Send(req, resp, controller::Reply{500, "", "", {}});
    } catch (...) {
    }
    return 500;
  }

  std::shared_ptr<const LocalServer::State> state_;
};

class HandlerFactory final : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  explicit HandlerFactory(std::shared_ptr<const LocalServer::State> state) : state_(std::move(state)) {}
  HTTPRequestHandler* createRequestHandler(const HTTPServerRequest&) override {
    // The caller takes ownership of the handler, as Poco's factory interface demands.
    return new ApiRequestHandler(state_);
  }

 private:
  std::shared_ptr<const LocalServer::State> state_;
};

}  // namespace

Expected<std::unique_ptr<LocalServer>> LocalServer::Listen(RouteTable routes, ServerOptions options) {
  Expected<Listener> listener = ListenOnFirstFreePort("127.0.0.1", options.first_port, options.port_tries);
  if (!listener) return tl::unexpected(listener.error());
  // The constructor is private, so make_unique cannot call it.
  return std::unique_ptr<LocalServer>(new LocalServer(std::move(*listener), std::move(routes), std::move(options)));
}

LocalServer::LocalServer(Listener listener, RouteTable routes, ServerOptions options) : port_(listener.port) {
  auto state = std::make_shared<State>(State{std::move(routes), listener.port, options.max_body_bytes,
                                             std::move(options.allowed_origins)});
  // Calling an empty std::function throws, which would turn the 403 for a foreign origin into a
  // 500.
  if (!state->allowed_origins) state->allowed_origins = [] { return std::vector<std::string>{}; };
  // Handlers see the state as const, so they read the routes without a lock.
  state_ = state;

  server_ = std::make_unique<http::Server>("local-api", listener.socket, new HandlerFactory(state_), kSizes);
}

LocalServer::~LocalServer() {
  Stop();
  // Members are destroyed in reverse order, which would take mu_ and stopped_cv_ before server_;
  // the reset makes the server go first.
  server_.reset();
}

void LocalServer::Start() { server_->Start(); }

void LocalServer::Stop() {
  {
    // The lock covers only the flag: StopAll runs without it, and a second call returns here.
    std::lock_guard lk(mu_);
    if (stopped_) return;
    stopped_ = true;
  }
  server_->StopAll();
  stopped_cv_.notify_all();
}

void LocalServer::Wait() {
  std::unique_lock lk(mu_);
  // The predicate lets Wait return at once when Stop came first, and ignores spurious wake-ups.
  stopped_cv_.wait(lk, [&] { return stopped_; });
}

}  // namespace quorvel::server::local
