#pragma once
// The one WebSocket connection to the signalling server. A reader task passes every frame, in
// arrival order, to the handler; a lost connection shows only as state kEnded (nothing redials
// by itself: StartConnect dials again on demand).
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/p2p/abstract/abstract.h"
#include "util/base/error.h"

namespace Poco::Net {
class WebSocket;
}

namespace quorvel::p2p::signal {

enum ConnectState : int { kNotConnected = 0, kConnected = 1, kEnded = 2 };

class SignalConnect {
 public:
  SignalConnect(std::string url, abstract::MessageHandler& handler);
  // Closes the connection and waits for the reader.
  ~SignalConnect();
  SignalConnect(const SignalConnect&) = delete;
  SignalConnect& operator=(const SignalConnect&) = delete;

  // Dials (proxy from the environment, 45-second handshake) and starts the reader; also redials.
  // A dial error is returned and the state left as it was.
  Expected<void> StartConnect();
  Expected<void> SendMessage(const std::string& text);
  // A close frame with status 1000 and no reason, then the transport is closed.
  Expected<void> StopConnect();
  // Ends the reader and waits for it; the connection stays made but is no longer read.
  void EndReader();
  int State() const { return connected_.load(); }
  const std::string& Url() const { return url_; }

 private:
  void Read(std::shared_ptr<Poco::Net::WebSocket> ws);

  const std::string url_;
  abstract::MessageHandler& handler_;
  std::atomic<int> connected_{kNotConnected};
  std::mutex l_;  // guards ws_ and every write to it
  std::shared_ptr<Poco::Net::WebSocket> ws_;
  std::mutex reader_mu_;  // guards reader_; taken before l_
  std::jthread reader_;
};

}  // namespace quorvel::p2p::signal
