#pragma once
// One WebSocket progress connection of the local API: the client opens it with GET, sends one
// request message, and then gets a frame after each step of the batch until the last; the
// server then drops the connection (no close message). Routes receive the ProgressStream and
// build their frames with progress.h; any thread may send, one frame at a time.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "server/local/controller/envelope.h"
#include "server/local/controller/progress.h"
#include "util/base/error.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Poco::Net

namespace quorvel::server::local::controller {

// The request message may be as long as a request body of the JSON routes.
inline constexpr std::size_t kMaxRequestMessageBytes = std::size_t{4} << 20;
// A client that upgrades and sends nothing holds its thread no longer than this.
inline constexpr std::chrono::seconds kRequestMessageTimeout{30};
// A client that stops reading holds the batch no longer than this per frame.
inline constexpr std::chrono::seconds kFrameSendTimeout{30};

inline constexpr const char* kRequestMessageTooLarge = "request message too large";

class ProgressStream {
 public:
  virtual ~ProgressStream() = default;

  // The one request message, read once. Empty when the client closed or sent nothing in time
  // (the route then runs an empty request); a failure when it was longer than
  // kMaxRequestMessageBytes.
  virtual Expected<std::string> ReadRequest() = 0;

  // Sends one frame as a text message under the stream's lock. False when it could not be
  // written; the route goes on with its items either way.
  virtual bool Send(const Result& frame) = 0;
};

// The request record of a stream, decoded leniently (bad JSON gives a zero record). A message
// that is too long gets a fail frame and none.
template <fields::Described R>
std::optional<R> ReadRequestRecord(ProgressStream& stream) {
  const Expected<std::string> text = stream.ReadRequest();
  if (!text) {
    LOGD(kRequestMessageTooLarge);
    stream.Send(FailFrame(kStatusFail, text.error().text));
    return std::nullopt;
  }
  return fields::ParseJson<R>(*text);
}

using ProgressRoute = std::function<void(ProgressStream&)>;

// Upgrades the request to a WebSocket and runs route on it; the connection is dropped on every
// way out, an exception of the route included (it is rethrown). A request that is not a valid
// WebSocket handshake is answered 400 and route never runs.
void ServeProgress(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp, const ProgressRoute& route);

}  // namespace quorvel::server::local::controller
