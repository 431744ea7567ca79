/*
 * Serves PDF text over one loopback POST route. HandleExtract decodes the path, has PdfTextBounded
 * extract the text in a worker process, and puts text, status and error into one reply. Start
 * binds the socket before it builds the server, and turns a failure of either step into an error
 * for its caller.
 */
#include "server.h"

#include <Poco/Exception.h>

#include "extract/remote/bean/extract_bean.h"
#include "pdf_text.h"
#include "util/http/listener.h"
#include "util/http/single_route.h"

namespace quorvel::vellumd {
namespace {


constexpr std::size_t kMaxBody = 1 << 20;
// Eight requests may run at once, each with a worker process and a budget of its own.
http::ServerSizes Sizes() {
  http::ServerSizes sizes;
  sizes.min_threads = 1;
  sizes.max_threads = 8;
  sizes.max_queued = 64;
  return sizes;
}

}  // namespace

std::string HandleExtract(const std::string& request_body, std::size_t max_size, const extract::isolate::Budget& budget) {
  const auto req = extract::remote::bean::DecodeExtractReq(request_body);
  PdfTextResult text = PdfTextBounded(req.Path, max_size, budget);
  extract::remote::bean::ExtractRes res;
  res.Str = std::move(text.text);
  // Set before the next line moves the error away: a moved-from string may be empty, and a failure
  // would then read as success.
  res.Status = text.error.empty() ? extract::remote::bean::kExtractOk : extract::remote::bean::kExtractFailed;
  res.ErrorInfo = std::move(text.error);
  return extract::remote::bean::EncodeExtractRes(res);
}

PdfServer::~PdfServer() {
  if (server_) server_->StopAll();
}

Expected<std::unique_ptr<PdfServer>> PdfServer::Start(int port, std::size_t max_size, const extract::isolate::Budget& budget) {
  std::unique_ptr<PdfServer> s(new PdfServer);
  auto listener = http::ListenOn("127.0.0.1", port);
  if (!listener) return tl::unexpected(listener.error());
  try {
    s->server_ = std::make_unique<http::Server>("vellumd", listener->socket, http::SinglePostRoute("/extract", kMaxBody, [max_size, budget](const std::string& body) { return HandleExtract(body, max_size, budget); }), Sizes());
    s->server_->Start();
  } catch (const Poco::Exception& e) {
    return Fail("listen tcp 127.0.0.1:" + std::to_string(port) + ": " + e.displayText());
  }
  return s;
}

}  // namespace quorvel::vellumd
