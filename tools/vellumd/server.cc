#include "server.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include "extract/remote/bean/extract_bean.h"
#include "pdf_text.h"
#include "util/http/exchange.h"
#include "util/http/listener.h"

namespace quorvel::vellumd {
namespace {

using Poco::Net::HTTPRequestHandler;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

constexpr std::size_t kMaxBody = 1 << 20;
http::ServerSizes Sizes() {
  http::ServerSizes sizes;
  sizes.min_threads = 1;
  sizes.max_threads = 8;
  sizes.max_queued = 64;
  return sizes;
}

void Send(HTTPServerResponse& resp, HTTPServerResponse::HTTPStatus status, const std::string& type,
          const std::string& body) {
  http::SendReply(resp, status, type, body);
}

class ExtractHandler final : public HTTPRequestHandler {
 public:
  explicit ExtractHandler(std::size_t max_size) : max_size_(max_size) {}
  void handleRequest(HTTPServerRequest& req, HTTPServerResponse& resp) override {
    std::string body;
    // An oversized body is answered as an empty one; its unread rest ends the connection.
    if (!http::ReadBodyUpTo(req, kMaxBody, body)) resp.setKeepAlive(false);
    Send(resp, HTTPServerResponse::HTTP_OK, "application/json; charset=utf-8", HandleExtract(body, max_size_));
  }

 private:
  std::size_t max_size_;
};

class NotFound final : public HTTPRequestHandler {
  void handleRequest(HTTPServerRequest&, HTTPServerResponse& resp) override {
    Send(resp, HTTPServerResponse::HTTP_NOT_FOUND, "text/plain", "404 page not found");
  }
};

class Routes final : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  explicit Routes(std::size_t max_size) : max_size_(max_size) {}
  HTTPRequestHandler* createRequestHandler(const HTTPServerRequest& req) override {
    const std::string path = req.getURI().substr(0, req.getURI().find('?'));
    if (req.getMethod() == Poco::Net::HTTPRequest::HTTP_POST && path == "/extract") return new ExtractHandler(max_size_);
    return new NotFound;
  }

 private:
  std::size_t max_size_;
};

}  // namespace

std::string HandleExtract(const std::string& request_body, std::size_t max_size) {
  const auto req = extract::remote::bean::DecodeExtractReq(request_body);
  PdfTextResult text = PdfText(req.Path, max_size);
  extract::remote::bean::ExtractRes res;
  res.Str = std::move(text.text);
  res.Status = text.error.empty() ? extract::remote::bean::kExtractOk : extract::remote::bean::kExtractFailed;
  res.ErrorInfo = std::move(text.error);
  return extract::remote::bean::EncodeExtractRes(res);
}

PdfServer::~PdfServer() {
  if (server_) server_->StopAll();
}

Expected<std::unique_ptr<PdfServer>> PdfServer::Start(int port, std::size_t max_size) {
  std::unique_ptr<PdfServer> s(new PdfServer);
  auto listener = http::ListenOn("127.0.0.1", port);
  if (!listener) return tl::unexpected(listener.error());
  try {
    s->server_ = std::make_unique<http::Server>("vellumd", listener->socket, new Routes(max_size), Sizes());
    s->server_->Start();
  } catch (const Poco::Exception& e) {
    return Fail("listen tcp 127.0.0.1:" + std::to_string(port) + ": " + e.displayText());
  }
  return s;
}

}  // namespace quorvel::vellumd
