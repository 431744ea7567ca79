#pragma once
// What the setup handlers see of LAN sharing while the service runs: the permits, machines and
// address switch in force, and whether and where the LAN server listens.
#include "global/permit/permit_ips.h"
#include "global/permit/permit_list.h"
#include "global/remoteaccess/remote_access_list.h"
#include "server/lan/lan_server.h"
#include "server/local/controller/setup_sharing.h"

namespace quorvel::server::lan {

class LiveLanSharing final : public local::controller::LanSharing {
 public:
  struct Deps {
    const remoteaccess::RemoteAccessList& machines;
    const permit::PermitList& permits;
    const permit::PermitIpList& ips;
    const LanServer& server;
  };
  explicit LiveLanSharing(Deps deps) : deps_(deps) {}

  std::vector<global::RemoteAccessPermit> CurrentPermits() override { return deps_.permits.GetCurrentPermits(); }
  std::vector<global::RemoteAccess> RemoteAccessList() override { return deps_.machines.Get(); }
  bool ServerRunning() override { return deps_.server.Running(); }
  std::vector<std::string> ServerIps() override { return deps_.server.IPList(); }
  bool IpLimitOn() override { return deps_.ips.IpLimitOn(); }

 private:
  Deps deps_;
};

}  // namespace quorvel::server::lan
