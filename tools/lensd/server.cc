#include "server.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include "util/http/exchange.h"
#include "util/http/listener.h"

namespace quorvel::lensd {
namespace {

using Poco::Net::HTTPRequestHandler;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;
namespace ocr = extract::remote::ocr;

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

class RecHandler final : public HTTPRequestHandler {
 public:
  RecHandler(Recognizer& recognizer, std::int64_t key) : recognizer_(recognizer), key_(key) {}
  void handleRequest(HTTPServerRequest& req, HTTPServerResponse& resp) override {
    std::string body;
    // An oversized body is answered as an empty one; its unread rest ends the connection.
    if (!http::ReadBodyUpTo(req, kMaxBody, body)) resp.setKeepAlive(false);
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
  if (server_) server_->StopAll();
}

Expected<std::unique_ptr<OcrServer>> OcrServer::Start(int port, Recognizer& recognizer, std::int64_t expected_key) {
  std::unique_ptr<OcrServer> s(new OcrServer);
  auto listener = http::ListenOn("127.0.0.1", port);
  if (!listener) return tl::unexpected(listener.error());
  try {
    s->server_ = std::make_unique<http::Server>("lensd", listener->socket, new Routes(recognizer, expected_key), Sizes());
    s->server_->Start();
  } catch (const Poco::Exception& e) {
    return Fail("listen tcp 127.0.0.1:" + std::to_string(port) + ": " + e.displayText());
  }
  return s;
}

}  // namespace quorvel::lensd
