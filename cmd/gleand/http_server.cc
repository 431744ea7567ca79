#include "http_server.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <exception>
#include <istream>
#include <string>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <fmt/format.h>

#include "error_handler.h"
#include "extract_handler.h"
#include "messages.h"
#include "util/http/exchange.h"
#include "util/http/request_checks.h"

namespace quorvel::gleand {
namespace {

using Poco::Net::HTTPRequestHandler;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

// Several extractions may run at once; more connections wait in the queue.
http::ServerSizes Sizes() {
  http::ServerSizes sizes;
  sizes.min_threads = 2;
  sizes.max_threads = 32;
  sizes.max_queued = 256;
  // Slow clients wait for their whole request head apart from the workers, each for 5 s at most.
  sizes.head_timeout = std::chrono::seconds(5);
  sizes.max_waiting = 512;
  return sizes;
}

std::string PathOf(const std::string& uri) { return http::SplitTarget(uri).path; }

// One line per request on standard output, written at once so that lines never interleave.
void LogRequest(const HTTPServerRequest& req, int status, std::chrono::steady_clock::duration took) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y/%m/%d - %H:%M:%S", &local);
  const double ms = std::chrono::duration<double, std::milli>(took).count();
  const std::string line = fmt::format("[gleand] {} | {} | {:.3f}ms | {} | {} \"{}\"\n", when, status, ms,
                                       req.clientAddress().host().toString(), req.getMethod(),
                                       PathOf(req.getURI()));
  [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
}

void Send(HTTPServerResponse& resp, const HttpReply& reply) {
  http::SendReply(resp, reply.status, reply.content_type, reply.body);
}

// Reads at most kMaxBodyBytes. A body that cannot be read counts as empty.
RequestBody ReadBody(HTTPServerRequest& req) {
  RequestBody body;
  try {
    body.too_large = !http::ReadBodyUpTo(req, kMaxBodyBytes, body.text);
  } catch (const Poco::Exception&) {
    body.text.clear();
  }
  return body;
}

// The outermost layer: the request log, and a bare 500 for a failure that nothing else caught.
class LoggedHandler : public HTTPRequestHandler {
 public:
  void handleRequest(HTTPServerRequest& req, HTTPServerResponse& resp) final {
    const auto start = std::chrono::steady_clock::now();
    int status = 500;
    try {
      status = Serve(req, resp);
    } catch (...) {
      if (!resp.sent()) {
        try {
          resp.setStatusAndReason(HTTPServerResponse::HTTP_INTERNAL_SERVER_ERROR);
          resp.setContentLength(0);
          resp.send();
        } catch (...) {
        }
      }
    }
    LogRequest(req, status, std::chrono::steady_clock::now() - start);
  }

 protected:
  virtual int Serve(HTTPServerRequest& req, HTTPServerResponse& resp) = 0;
};

class ExtractRequestHandler final : public LoggedHandler {
 public:
  explicit ExtractRequestHandler(extract::convert::BoundedText& extraction) : extraction_(extraction) {}

 private:
  int Serve(HTTPServerRequest& req, HTTPServerResponse& resp) override {
    bool unread_body = false;
    const HttpReply reply = errorHandlerGlobal([&] {
      const RequestBody body = ReadBody(req);
      unread_body = body.too_large;
      return Extract(body, extraction_);
    });
    // The rest of an oversized body is never read, so the connection cannot carry another request.
    if (unread_body) resp.setKeepAlive(false);
    http::SendLongReply(req, resp, reply.status, reply.content_type, reply.body);
    return reply.status;
  }
  extract::convert::BoundedText& extraction_;
};

class NotFoundHandler final : public LoggedHandler {
  int Serve(HTTPServerRequest&, HTTPServerResponse& resp) override {
    const HttpReply reply{404, "text/plain", kNotFound};
    Send(resp, reply);
    return reply.status;
  }
};

// A request that only a web page would send (foreign Host, any Origin, a body not in JSON) or
// one with doubled framing headers: refused before any route, its body never decoded.
class RefusedHandler final : public LoggedHandler {
 public:
  explicit RefusedHandler(http::Refusal refusal) : refusal_(refusal) {}

 private:
  int Serve(HTTPServerRequest& req, HTTPServerResponse& resp) override {
    http::SendRefusal(req, resp, refusal_);
    return refusal_.status;
  }
  const http::Refusal refusal_;
};

class RouteTable final : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  explicit RouteTable(extract::convert::BoundedText& extraction) : extraction_(extraction) {}

  HTTPRequestHandler* createRequestHandler(const HTTPServerRequest& req) override {
    if (const auto refusal = http::CheckHelperRequest(req)) return new RefusedHandler(*refusal);
    if (req.getMethod() == Poco::Net::HTTPRequest::HTTP_POST && PathOf(req.getURI()) == "/extract")
      return new ExtractRequestHandler(extraction_);
    return new NotFoundHandler;
  }

 private:
  extract::convert::BoundedText& extraction_;
};

}  // namespace

ExtractServer::ExtractServer(Poco::Net::ServerSocket socket, extract::isolate::Budget budget)
    : extraction_(budget), server_("gleand", std::move(socket), new RouteTable(extraction_), Sizes()) {}

void ExtractServer::Start() { server_.Start(); }

}  // namespace quorvel::gleand
