#include "server.h"

#include <istream>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/ThreadPool.h>

#include "extract/remote/bean/extract_bean.h"
#include "pdf_text.h"

namespace quorvel::vellumd {
namespace {

using Poco::Net::HTTPRequestHandler;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

constexpr std::size_t kMaxBody = 1 << 20;
constexpr int kThreads = 8;

void Send(HTTPServerResponse& resp, HTTPServerResponse::HTTPStatus status, const std::string& type,
          const std::string& body) {
  resp.setStatusAndReason(status);
  resp.setContentType(type);
  resp.setContentLength64(static_cast<Poco::Int64>(body.size()));
  resp.send().write(body.data(), static_cast<std::streamsize>(body.size()));
}

class ExtractHandler final : public HTTPRequestHandler {
 public:
  explicit ExtractHandler(std::size_t max_size) : max_size_(max_size) {}
  void handleRequest(HTTPServerRequest& req, HTTPServerResponse& resp) override {
    std::string body;
    char buf[8192];
    std::istream& in = req.stream();
    while (body.size() <= kMaxBody && (in.read(buf, sizeof buf) || in.gcount() > 0))
      body.append(buf, static_cast<std::size_t>(in.gcount()));
    if (body.size() > kMaxBody) {
      body.clear();
      resp.setKeepAlive(false);
    }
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
  if (server_) server_->stopAll(true);
  server_.reset();
  if (pool_) pool_->joinAll();
}

Expected<std::unique_ptr<PdfServer>> PdfServer::Start(int port, std::size_t max_size) {
  std::unique_ptr<PdfServer> s(new PdfServer);
  try {
    Poco::Net::ServerSocket socket;
    socket.bind(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)), /*reuseAddress=*/false,
                /*reusePort=*/false);
    socket.listen();
    s->pool_ = std::make_unique<Poco::ThreadPool>("vellumd", 1, kThreads);
    auto* params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(kThreads);
    params->setMaxQueued(64);
    s->server_ = std::make_unique<Poco::Net::HTTPServer>(new Routes(max_size), *s->pool_, socket, params);
    s->server_->start();
  } catch (const Poco::Exception& e) {
    return Fail("listen tcp 127.0.0.1:" + std::to_string(port) + ": " + e.displayText());
  }
  return s;
}

}  // namespace quorvel::vellumd
