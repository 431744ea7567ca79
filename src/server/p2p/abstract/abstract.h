#pragma once
// The interfaces through which the signalling client, the session manager and the data-channel
// sessions meet, so that none of them depends on another's implementation.
#include <string>
#include <string_view>

#include "util/base/error.h"

namespace quorvel::p2p::abstract {

// Receives every frame of the signalling connection.
class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  virtual Expected<void> HandleMessage(std::string_view text) = 0;
};

// Writes one whole reply message to the data channel of a session.
class RtcResponseWriter {
 public:
  virtual ~RtcResponseWriter() = default;
  virtual Expected<void> WriteResponse(std::string bytes) = 0;
};

// Serves the peer payloads: sends this machine's through the signalling server and answers
// those other machines forwarded here.
class SignalRtcHandler {
 public:
  virtual ~SignalRtcHandler() = default;
  virtual Expected<void> ProcessRtcRequest(const std::string& machine_id, const std::string& content) = 0;
  virtual Expected<void> ProcessSignalRequest(const std::string& frame) = 0;
};

}  // namespace quorvel::p2p::abstract
