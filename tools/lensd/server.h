#pragma once
// lensd's HTTP server on 127.0.0.1: POST "/rec" with {"imagepath", "keyvalidate"} answers
// {"error_info", "status", "data"} with HTTP status 200; anything else gets 404.
#include <cstdint>
#include <memory>
#include <string>

#include "recognizer.h"
#include "util/base/error.h"
#include "util/http/server.h"

namespace quorvel::lensd {

inline constexpr const char* kBadKey = "keyvalidate error";

// The reply body for one request body. A request whose "keyvalidate" is not the expected value
// is refused with status 1.
std::string HandleRec(Recognizer& recognizer, std::int64_t expected_key, const std::string& request_body);

class OcrServer {
 public:
  ~OcrServer();
  // Listens on 127.0.0.1:port (never shared with another socket) and serves on its own threads.
  static Expected<std::unique_ptr<OcrServer>> Start(int port, Recognizer& recognizer, std::int64_t expected_key);

 private:
  OcrServer() = default;
  std::unique_ptr<http::Server> server_;
};

}  // namespace quorvel::lensd
