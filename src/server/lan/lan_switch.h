#pragma once
// The LAN server as the local API's switch routes drive it.
#include <chrono>
#include <future>
#include <string>

#include "server/lan/lan_server.h"
#include "server/local/controller/remote_access_deps.h"
#include "util/base/clock.h"

namespace quorvel::server::lan {

class LiveLanSwitch final : public local::controller::LanSwitch {
 public:
  explicit LiveLanSwitch(LanServer& server, Clock& clock = RealClock()) : server_(server), clock_(clock) {}

  // Waits until the server takes requests or this start has ended (a bind that failed, or at
  // once when it was serving already), at most `wait`.
  void StartAndWait(std::chrono::milliseconds wait) override {
    const std::shared_future<Expected<void>> ended = server_.StartInTask();
    const auto deadline = clock_.Now() + wait;
    while (ended.wait_for(std::chrono::seconds(0)) != std::future_status::ready && !server_.Listening() &&
           clock_.Now() < deadline)
      clock_.SleepFor(std::chrono::milliseconds(20));
  }
  Expected<void> Shutdown() override { return server_.ShutdownRemoteHttp(); }
  bool Running() override { return server_.Running(); }
  std::string StartErr() override { return server_.StartErr(); }

 private:
  LanServer& server_;
  Clock& clock_;
};

}  // namespace quorvel::server::lan
