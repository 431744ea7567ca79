#pragma once
// gleand's HTTP server on its listener: POST "/extract" and the default not-found reply for
// everything else, after the checks every helper program applies (util/http/request_checks.h).
#include "extract/convert/convert.h"
#include "listener.h"
#include "util/http/server.h"

namespace quorvel::gleand {

class ExtractServer {
 public:
  // budget bounds each document's extraction (time and memory of its worker process).
  ExtractServer(Poco::Net::ServerSocket socket, extract::isolate::Budget budget);

  void Start();

 private:
  extract::convert::BoundedText extraction_;  // before the server, which uses it until it stops
  http::Server server_;  // on destruction stops accepting and waits for running requests
};

}  // namespace quorvel::gleand
