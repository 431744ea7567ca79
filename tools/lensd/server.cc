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

namespace quorvel::lensd {
namespace {

using Poco::Net::HTTPRequestHandler;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;
namespace ocr = extract::remote::ocr;

constexpr std::size_t kMaxBody = 1 << 20;
constexpr int kThreads = 8;

void Send(HTTPServerResponse& resp, HTTPServerResponse::HTTPStatus status, const std::string& type,
          const std::string& body) {
  resp.setStatusAndReason(status);
  resp.setContentType(type);
  resp.setContentLength64(static_cast<Poco::Int64>(body.size()));
  resp.send().write(body.data(), static_cast<std::streamsize>(body.size()));
}

class RecHandler final : public HTTPRequestHandler {
 public:
  RecHandler(Recognizer& recognizer, std::int64_t key) : recognizer_(recognizer), key_(key) {}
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
    Send(resp, HTTPServerResponse::HTTP_OK, "application/json; charset=utf-8", HandleRec(recognizer_, key_, body));
  }

 private:
  Recognizer& recognizer_;
  std::int64_t key_;
};

class NotFound final : public HTTPRequestHandler {
  void handleRequest(HTTPServerRequest&, HTTPServerResponse& resp) override {
    Send(resp, HTTPServerResponse::HTTP_NOT_FOUND, "text/plain", "404 page not found");
  }
};

class Routes final : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  Routes(Recognizer& recognizer, std::int64_t key) : recognizer_(recognizer), key_(key) {}
  HTTPRequestHandler* createRequestHandler(const HTTPServerRequest& req) override {
    const std::string path = req.getURI().substr(0, req.getURI().find('?'));
    if (req.getMethod() == Poco::Net::HTTPRequest::HTTP_POST && path == "/rec") return new RecHandler(recognizer_, key_);
    return new NotFound;
  }

 private:
  Recognizer& recognizer_;
  std::int64_t key_;
};

}  // namespace

std::string HandleRec(Recognizer& recognizer, std::int64_t expected_key, const std::string& request_body) {
  const ocr::OcrExtractReq req = ocr::DecodeOcrExtractReq(request_body);
  ocr::OcrExtractRes res;
  if (req.keyvalidate != expected_key) {
    res.status = 1;
    res.error_info = kBadKey;
  } else {
    res.data.push_back(recognizer.Recognize(req.imagepath));
  }
  return ocr::EncodeOcrExtractRes(res);
}

OcrServer::~OcrServer() {
  if (server_) server_->stopAll(true);
  server_.reset();
  if (pool_) pool_->joinAll();
}

Expected<std::unique_ptr<OcrServer>> OcrServer::Start(int port, Recognizer& recognizer, std::int64_t expected_key) {
  std::unique_ptr<OcrServer> s(new OcrServer);
  try {
    Poco::Net::ServerSocket socket;
    socket.bind(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)), /*reuseAddress=*/false,
                /*reusePort=*/false);
    socket.listen();
    s->pool_ = std::make_unique<Poco::ThreadPool>("lensd", 1, kThreads);
    auto* params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(kThreads);
    params->setMaxQueued(64);
    s->server_ = std::make_unique<Poco::Net::HTTPServer>(new Routes(recognizer, expected_key), *s->pool_, socket, params);
    s->server_->start();
  } catch (const Poco::Exception& e) {
    return Fail("listen tcp 127.0.0.1:" + std::to_string(port) + ": " + e.displayText());
  }
  return s;
}

}  // namespace quorvel::lensd
