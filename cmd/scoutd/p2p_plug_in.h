#pragma once
// Peer-to-peer access as the local API sees it: the setup routes' plug-in (permits, status,
// verify code, machine id) and the "/p2p/..." routes' control, over the service's P2pService.
#include <string>

#include "server/local/controller/p2p_control.h"
#include "server/local/controller/setup_sharing.h"
#include "server/p2p/p2p_service.h"
#include "util/base/clock.h"

namespace quorvel::scoutd {

class P2pPlugIn final : public server::local::controller::P2pSharing, public server::local::controller::P2pControl {
 public:
  P2pPlugIn(p2p::P2pService& service, std::string remote_port, Clock& clock)
      : service_(service), remote_port_(std::move(remote_port)), clock_(clock) {}

  void SetAccessPermitList(const std::vector<bean::P2PAccessPermit>& permits) override {
    service_.Info().SetAccessPermitList(permits);
  }
  bool Started() override { return service_.Started(); }
  std::string LiveVerifyCode() override { return service_.Info().LiveVerifyCode(); }
  std::string MachineId() override { return service_.MachineId(); }

  Expected<void> Start() override;
  void Stop() override { service_.StopP2P(); }
  std::string ChangeToken() override { return service_.ChangeToken(); }
  std::shared_ptr<p2p::rtc::WebRtcManager> Manager() override { return service_.Manager(); }

 private:
  p2p::P2pService& service_;
  const std::string remote_port_;
  Clock& clock_;
};

}  // namespace quorvel::scoutd
