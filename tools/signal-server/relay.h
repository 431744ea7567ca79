#pragma once
// The signalling relay: every WebSocket connection at "/rtc" may register and get an id of its
// own; a "Forward" request is delivered to the machine it names as a request of the relay's own
// numbering, carrying the sender's registered id (never one the sender chose), and the answer
// goes back to the sender under its original id.
#include <memory>
#include <string>

#include "util/base/error.h"

namespace quorvel::signal_server {

class SignalRelay {
 public:
  // Listens on addr:port (port 0: any free port).
  static Expected<std::unique_ptr<SignalRelay>> Start(const std::string& addr, int port);
  ~SignalRelay();
  int Port() const;

  class Parts;

 private:
  explicit SignalRelay(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace quorvel::signal_server
