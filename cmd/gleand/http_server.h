#pragma once
// gleand's HTTP server on its listener: POST "/extract" and the default not-found reply for
// everything else.
#include "listener.h"
#include "util/http/server.h"

namespace quorvel::gleand {

class ExtractServer {
 public:
  explicit ExtractServer(Poco::Net::ServerSocket socket);

  void Start();

 private:
  http::Server server_;  // on destruction stops accepting and waits for running requests
};

}  // namespace quorvel::gleand
