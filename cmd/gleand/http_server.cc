#include "http_server.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <exception>
#include <istream>
#include <string>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/ThreadPool.h>
#include <fmt/format.h>

#include "error_handler.h"
#include "extract_handler.h"
#include "messages.h"

namespace quorvel::gleand {
namespace {

using Poco::Net::HTTPRequestHandler;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

// Several extractions may run at once; more connections wait in the queue.
constexpr int kMaxThreads = 32;
constexpr int kMaxQueued = 256;

std::string PathOf(const std::string& uri) { return uri.substr(0, uri.find('?')); }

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
  resp.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(reply.status));
  resp.setContentType(reply.content_type);
  resp.setContentLength64(static_cast<Poco::Int64>(reply.body.size()));
  resp.send().write(reply.body.data(), static_cast<std::streamsize>(reply.body.size()));
}

// Reads at most kMaxBodyBytes. A body that cannot be read counts as empty.
RequestBody ReadBody(HTTPServerRequest& req) {
  RequestBody body;
  if (req.hasContentLength() && req.getContentLength64() > static_cast<Poco::Int64>(kMaxBodyBytes)) {
    body.too_large = true;
    return body;
  }
  try {
    std::istream& in = req.stream();
    char buf[16 * 1024];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
      body.text.append(buf, static_cast<std::size_t>(in.gcount()));
      if (body.text.size() > kMaxBodyBytes) {
        body.text.clear();
        body.too_large = true;
        break;
      }
    }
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
  int Serve(HTTPServerRequest& req, HTTPServerResponse& resp) override {
    bool unread_body = false;
    const HttpReply reply = errorHandlerGlobal([&] {
      const RequestBody body = ReadBody(req);
      unread_body = body.too_large;
      return Extract(body);
    });
    // The rest of an oversized body is never read, so the connection cannot carry another request.
    if (unread_body) resp.setKeepAlive(false);
    Send(resp, reply);
    return reply.status;
  }
};

class NotFoundHandler final : public LoggedHandler {
  int Serve(HTTPServerRequest&, HTTPServerResponse& resp) override {
    const HttpReply reply{404, "text/plain", kNotFound};
    Send(resp, reply);
    return reply.status;
  }
};

class RouteTable final : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  HTTPRequestHandler* createRequestHandler(const HTTPServerRequest& req) override {
    if (req.getMethod() == Poco::Net::HTTPRequest::HTTP_POST && PathOf(req.getURI()) == "/extract")
      return new ExtractRequestHandler;
    return new NotFoundHandler;
  }
};

}  // namespace

ExtractServer::ExtractServer(Poco::Net::ServerSocket socket)
    : pool_(std::make_unique<Poco::ThreadPool>("gleand", 2, kMaxThreads)) {
  auto* params = new Poco::Net::HTTPServerParams;
  params->setMaxThreads(kMaxThreads);
  params->setMaxQueued(kMaxQueued);
  params->setKeepAlive(true);
  server_ = std::make_unique<Poco::Net::HTTPServer>(new RouteTable, *pool_, socket, params);
}

ExtractServer::~ExtractServer() {
  server_.reset();
  pool_->joinAll();
}

void ExtractServer::Start() { server_->start(); }

}  // namespace quorvel::gleand
