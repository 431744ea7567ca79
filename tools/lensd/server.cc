/*
 * Serves image recognition over one loopback POST route. Start binds the socket, ties HandleRec to
 * the route and starts the threads; HandleRec compares the key before it hands the path to the
 * recognizer. A refusal or an unreadable image is told by a status inside the reply body.
 */
#include "server.h"

#include <Poco/Exception.h>

#include "extract/remote/ocr/ocr_token.h"
#include "util/http/listener.h"
#include "util/http/single_route.h"

namespace quorvel::lensd {
namespace {

namespace ocr = extract::remote::ocr;

constexpr std::size_t kMaxBody = 1 << 20;
// Up to 8 requests overlap while files are read and decoded, but Recognizer's mutex lets one image
// at a time through recognition itself.
http::ServerSizes Sizes() {
  http::ServerSizes sizes;
  sizes.min_threads = 1;
  sizes.max_threads = 8;
  sizes.max_queued = 64;
  return sizes;
}

}  // namespace

std::string HandleRec(Recognizer& recognizer, const KeyCheck& key, const std::string& request_body) {
  const ocr::OcrExtractReq req = ocr::DecodeOcrExtractReq(request_body);
  ocr::OcrExtractRes res;
  if (!ocr::KeysMatch(key.expected, req.keyvalidate)) {
    key.clock->SleepFor(key.wrong_key_delay);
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

Expected<std::unique_ptr<OcrServer>> OcrServer::Start(int port, Recognizer& recognizer, KeyCheck key) {
  std::unique_ptr<OcrServer> s(new OcrServer);
  auto listener = http::ListenOn("127.0.0.1", port);
  if (!listener) return tl::unexpected(listener.error());
  try {
    // The key is copied into the route, but the recognizer is held by reference and must outlive
    // the server.
    auto route = http::SinglePostRoute(
        "/rec", kMaxBody, [&recognizer, key](const std::string& body) { return HandleRec(recognizer, key, body); });
    s->server_ = std::make_unique<http::Server>("lensd", listener->socket, route, Sizes());
    s->server_->Start();
  } catch (const Poco::Exception& e) {
    return Fail("listen tcp 127.0.0.1:" + std::to_string(port) + ": " + e.displayText());
  }
  return s;
}

}  // namespace quorvel::lensd
