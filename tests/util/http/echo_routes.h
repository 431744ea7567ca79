#pragma once
// A test route for the server tests: answers "<path>|<body length>", or 400 "broken" (closing the
// connection) when the body did not arrive whole; counts the requests begun and the bodies that
// broke off. With the sizes of a small server whose two workers a few clients could take.
#include <atomic>
#include <chrono>
#include <string>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include "util/http/exchange.h"
#include "util/http/server.h"

namespace quorvel::testing {

struct EchoCounts {
  std::atomic<int> begun{0};
  std::atomic<int> broken{0};
};

class EchoHandler final : public Poco::Net::HTTPRequestHandler {
 public:
  explicit EchoHandler(EchoCounts& counts) : counts_(counts) {}
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) override {
    ++counts_.begun;
    std::string body;
    bool whole = false;
    try {
      // A stream that fails mid-body ends as a bad stream rather than by an exception.
      whole = http::ReadBodyUpTo(req, 4 << 20, body) && !req.stream().bad();
    } catch (const Poco::Exception&) {
    }
    if (!whole) {
      ++counts_.broken;
      resp.setKeepAlive(false);
      http::SendReply(resp, 400, "text/plain", "broken");
      return;
    }
    http::SendReply(resp, 200, "text/plain", http::SplitTarget(req.getURI()).path + "|" + std::to_string(body.size()));
  }

 private:
  EchoCounts& counts_;
};

class EchoRoutes final : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  explicit EchoRoutes(EchoCounts& counts) : counts_(counts) {}
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
    return new EchoHandler(counts_);
  }

 private:
  EchoCounts& counts_;
};

// Two workers and a short queue: a handful of slow clients would take them all if they held
// threads while their requests arrive.
inline http::ServerSizes SmallSizes() {
  using namespace std::chrono_literals;
  return http::ServerSizes{.min_threads = 1,
                           .max_threads = 2,
                           .max_queued = 4,
                           .thread_idle_seconds = 1,
                           .request_timeout_seconds = 30,
                           .keep_alive_seconds = 1,
                           .head_timeout = 1500ms,
                           .body_base_timeout = 500ms,
                           .body_min_bytes_per_second = 1 << 20,
                           .max_waiting = 512};
}

}  // namespace quorvel::testing
