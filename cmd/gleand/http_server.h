#pragma once
// gleand's HTTP server on its listener: POST "/extract" and the default not-found reply for
// everything else.
#include <memory>

#include "listener.h"

namespace Poco {
class ThreadPool;
namespace Net {
class HTTPServer;
}
}  // namespace Poco

namespace quorvel::gleand {

class ExtractServer {
 public:
  explicit ExtractServer(Poco::Net::ServerSocket socket);
  ~ExtractServer();
  ExtractServer(const ExtractServer&) = delete;
  ExtractServer& operator=(const ExtractServer&) = delete;

  void Start();

 private:
  std::unique_ptr<Poco::ThreadPool> pool_;  // outlives the server, which runs on it
  std::unique_ptr<Poco::Net::HTTPServer> server_;
};

}  // namespace quorvel::gleand
