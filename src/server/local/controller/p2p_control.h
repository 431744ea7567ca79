#pragma once
// What the "/p2p/..." routes need of peer-to-peer access: switching it, the verify code, and the
// session manager through which requests go to other machines. The composition root plugs in
// the service's implementation; without one the routes answer "p2p not inited".
#include <memory>
#include <string>

#include "server/p2p/rtc/web_rtc_manager.h"
#include "util/base/error.h"

namespace quorvel::server::local::controller {

class P2pControl {
 public:
  virtual ~P2pControl() = default;
  // Hands the firewall set-up off, then starts access.
  virtual Expected<void> Start() = 0;
  virtual void Stop() = 0;
  virtual bool Started() = 0;
  virtual std::string MachineId() = 0;
  // A new verify code, stored and in force at once.
  virtual std::string ChangeToken() = 0;
  virtual std::shared_ptr<p2p::rtc::WebRtcManager> Manager() = 0;
};

}  // namespace quorvel::server::local::controller
