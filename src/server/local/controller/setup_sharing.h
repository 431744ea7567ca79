#pragma once
// What the setup handlers ("/get_setup_config", "/set_setup_config") need of LAN sharing,
// peer-to-peer access and cloud documents: the values in force that validation checks and that
// the reply shows, and the changes a saved setup makes there.
//
// Each of the three is one plug-in point. Until its module is built, the Stored* default reads
// (and, for the cloud folder, writes) the values kept in the configuration table; the module's
// own implementation replaces it in the Deps that the composition root builds.
#include <memory>
#include <string>
#include <vector>

#include "bean/p2p_access_permit.h"
#include "global/feishu_base_info.h"
#include "global/remote_access.h"
#include "global/remote_access_permit.h"
#include "service/config/config.h"

namespace quorvel::server::local::controller {

// LAN sharing: validation step 1 and the fields "remote_access_list", "remote_permit_list",
// "remote_server_status", "remote_server_ip_list" and "remote_access_permit_ip_limit".
class LanSharing {
 public:
  virtual ~LanSharing() = default;
  virtual std::vector<global::RemoteAccessPermit> CurrentPermits() = 0;  // the permits in force
  virtual std::vector<global::RemoteAccess> RemoteAccessList() = 0;       // the remote machines
  virtual bool ServerRunning() = 0;                                       // the LAN server runs
  virtual std::vector<std::string> ServerIps() = 0;                       // where it listens
  virtual bool IpLimitOn() = 0;  // only approved addresses may use it
};

// Peer-to-peer access: validation's permits take effect, and the fields "p2p_status",
// "p2p_verify_code" and "p2p_id".
class P2pSharing {
 public:
  virtual ~P2pSharing() = default;
  // Replaces the machine permits in force by those of a saved setup.
  virtual void SetAccessPermitList(const std::vector<bean::P2PAccessPermit>& permits) = 0;
  virtual bool Started() = 0;
  virtual std::string LiveVerifyCode() = 0;  // the code peers are checked against now
  virtual std::string MachineId() = 0;
};

// Cloud documents: validation step 7 and its folder, and the field "feishu_base_info".
class CloudSettings {
 public:
  virtual ~CloudSettings() = default;
  // Application id and secret, download folder and whether the user is logged in.
  virtual global::FeiShuBaseInfo GetFeishuBaseInfo() = 0;
  // Stores the download folder of a saved setup.
  virtual void SetFeishuFolder(const std::string& folder) = 0;
};

// The three plug-in points of the setup handlers; a null member uses the stored values.
struct SetupSharing {
  std::shared_ptr<LanSharing> lan;
  std::shared_ptr<P2pSharing> p2p;
  std::shared_ptr<CloudSettings> cloud;
};

// The stored permits ("RemoteAccessPermitSetting") and machines ("RemoteAccessSetting"); no
// LAN server runs; the address limit as stored ("RemoteAccessPermitIpLimit" other than "-1").
class StoredLanSharing final : public LanSharing {
 public:
  explicit StoredLanSharing(config::ConfigTable& config) : config_(config) {}
  std::vector<global::RemoteAccessPermit> CurrentPermits() override;
  std::vector<global::RemoteAccess> RemoteAccessList() override;
  bool ServerRunning() override { return false; }
  std::vector<std::string> ServerIps() override { return {}; }
  bool IpLimitOn() override;

 private:
  config::ConfigTable& config_;
};

// Not started; no permits take effect; the stored verify code ("P2pVerifyCode", made when
// missing); no machine id.
class StoredP2pSharing final : public P2pSharing {
 public:
  explicit StoredP2pSharing(config::ConfigTable& config) : config_(config) {}
  void SetAccessPermitList(const std::vector<bean::P2PAccessPermit>&) override {}
  bool Started() override { return false; }
  std::string LiveVerifyCode() override;
  std::string MachineId() override { return {}; }

 private:
  config::ConfigTable& config_;
};

// The settings stored under "FeishuInfo", never logged in: the folder is stored there with
// the other settings kept.
class StoredCloudSettings final : public CloudSettings {
 public:
  explicit StoredCloudSettings(config::ConfigTable& config) : config_(config) {}
  global::FeiShuBaseInfo GetFeishuBaseInfo() override;
  void SetFeishuFolder(const std::string& folder) override;

 private:
  config::ConfigTable& config_;
};

}  // namespace quorvel::server::local::controller
