#pragma once
// What the remote-access routes, the LAN server switch and "/upload_files" use: the three lists
// that govern access between machines, this machine's LAN server, and its LAN port, where the
// other machines listen too.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "global/permit/permit_ips.h"
#include "global/permit/permit_list.h"
#include "global/remoteaccess/remote_access_list.h"
#include "util/base/error.h"

namespace quorvel::server::local::controller {

// This machine's LAN server as the switch routes drive it.
class LanSwitch {
 public:
  virtual ~LanSwitch() = default;
  // Starts serving in a task of the server's own, unless it serves already, and waits at most
  // `wait` for the outcome: until it takes requests or that start has ended.
  virtual void StartAndWait(std::chrono::milliseconds wait) = 0;
  // Stops serving, letting the requests in progress end first; none when it was not serving.
  virtual Expected<void> Shutdown() = 0;
  virtual bool Running() = 0;
  // The error that ended the last serving; empty while serving.
  virtual std::string StartErr() = 0;
};

struct RemoteAccessDeps {
  permit::PermitList* permits = nullptr;
  permit::PermitIpList* ips = nullptr;
  remoteaccess::RemoteAccessList* machines = nullptr;
  std::shared_ptr<LanSwitch> server;
  std::string remote_port;  // decimal text
  // The firewall set-up hand-off, run when the server is switched on; empty: none.
  std::function<void()> hand_off;
  // Each list's change, copy and save run under this lock, so that the saves of two requests
  // land in the order of their changes.
  std::shared_ptr<std::mutex> saving = std::make_shared<std::mutex>();
};

}  // namespace quorvel::server::local::controller
