#pragma once
// vellumd's HTTP server on 127.0.0.1: POST "/extract" with {"path"} answers {"str", "status",
// "error_info"} with HTTP status 200; anything else gets 404.
#include <cstddef>
#include <memory>

#include "util/base/error.h"
#include "util/http/server.h"

namespace quorvel::vellumd {

// The reply body for one request body.
std::string HandleExtract(const std::string& request_body, std::size_t max_size);

class PdfServer {
 public:
  ~PdfServer();
  // Listens on 127.0.0.1:port (never shared with another socket) and serves on its own threads.
  static Expected<std::unique_ptr<PdfServer>> Start(int port, std::size_t max_size);

 private:
  PdfServer() = default;
  std::unique_ptr<http::Server> server_;
};

}  // namespace quorvel::vellumd
