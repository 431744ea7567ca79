#pragma once
// vellumd's HTTP server on 127.0.0.1: POST "/extract" with {"path"} answers {"str", "status",
// "error_info"} with HTTP status 200; anything else gets 404.
#include <cstddef>
#include <memory>

#include "extract/util/isolate/isolated_child.h"
#include "util/base/error.h"
#include "util/http/server.h"

namespace quorvel::vellumd {

// The reply body for one request body; the document is read in a worker under the budget.
std::string HandleExtract(const std::string& request_body, std::size_t max_size, const extract::isolate::Budget& budget);

class PdfServer {
 public:
  ~PdfServer();
  // Listens on 127.0.0.1:port (never shared with another socket) and serves on its own threads,
  // each request's PDF in a worker process of its own, so several are read at a time.
  static Expected<std::unique_ptr<PdfServer>> Start(int port, std::size_t max_size, const extract::isolate::Budget& budget);

 private:
  PdfServer() = default;
  std::unique_ptr<http::Server> server_;
};

}  // namespace quorvel::vellumd
