#pragma once
// The client addresses of the LAN server, each approved or not, and the switch that limits the
// server to approved ones. Addresses are compared as trimmed IPv4 text. mu_ guards ips_; the
// switch is a single atomic flag.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "global/remote_access_permit_ip.h"
#include "util/base/error.h"

namespace quorvel::permit {

class PermitIpList {
 public:
  // Replaces the list and the switch (start-up: the stored ones).
  void Load(std::vector<global::RemoteAccessPermitIp> ips, bool limit_on);
  std::vector<global::RemoteAccessPermitIp> GetCurrentPermitIp() const;

  // Adds {ip trimmed, description, approved}; fails with msg::kIpInvalid for a text that is not
  // a dotted IPv4 address and msg::kIpExists for an address already listed.
  Expected<void> AddRemotePermitIp(const std::string& ip, const std::string& description, bool approved);
  // Removes every entry with this address.
  void DelRemotePermitIp(const std::string& ip);
  // Sets the description and approval of the entry with this address; none: nothing changes.
  void EditRemotePermitIp(const std::string& ip, const std::string& description, bool approved);

  bool IpLimitOn() const { return limit_on_.load(); }
  // The caller stores "RemoteAccessPermitIpLimit" (see stored.h: SetRemoteAccessPermitIpLimit).
  void SetIpLimitOn(bool on) { limit_on_.store(on); }

  // Whether a client address may use the LAN server: always while the switch is off; otherwise
  // only when it is listed and approved. An address not listed is added, not approved, so that
  // the user sees who knocked.
  bool AdmitAddress(const std::string& client_ip);

 private:
  mutable std::mutex mu_;
  std::vector<global::RemoteAccessPermitIp> ips_;  // in the order of adding
  std::atomic<bool> limit_on_{false};
};

}  // namespace quorvel::permit
