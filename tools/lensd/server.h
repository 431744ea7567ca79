#pragma once
// lensd's HTTP server on 127.0.0.1: POST "/rec" with {"imagepath", "keyvalidate"} answers
// {"error_info", "status", "data"} with HTTP status 200; anything else gets 404, and a request
// that only a web page would send is refused (util/http/request_checks.h).
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "recognizer.h"
#include "util/base/clock.h"
#include "util/base/error.h"
#include "util/http/server.h"

namespace quorvel::lensd {

inline constexpr const char* kBadKey = "keyvalidate error";

// A wrong key is answered only after this pause, so that guessing costs time as well as luck.
inline constexpr std::chrono::milliseconds kWrongKeyDelay{200};

// The key every request must carry, and what a wrong one costs.
struct KeyCheck {
  std::int64_t expected = 0;  // "keyvalidate" of the token lensd was started with
  Clock* clock = &RealClock();
  std::chrono::milliseconds wrong_key_delay = kWrongKeyDelay;
};

// The reply body for one request body. A request whose "keyvalidate" is not the expected value
// is refused with status 1 after key.wrong_key_delay, and its image is never opened.
std::string HandleRec(Recognizer& recognizer, const KeyCheck& key, const std::string& request_body);

class OcrServer {
 public:
  ~OcrServer();
  // Listens on 127.0.0.1:port (never shared with another socket) and serves on its own threads.
  static Expected<std::unique_ptr<OcrServer>> Start(int port, Recognizer& recognizer, KeyCheck key);

 private:
  OcrServer() = default;
  std::unique_ptr<http::Server> server_;
};

}  // namespace quorvel::lensd
