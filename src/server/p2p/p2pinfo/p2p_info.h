#pragma once
// Whether a request from another machine is admitted, and what it may reach: the caller must
// present this machine's verify code; the permit list then names its folders and its download
// right, by its own machine id or through the entry "all".
#include <mutex>
#include <string>
#include <vector>

#include "bean/p2p_access_permit.h"

namespace quorvel::p2p::p2pinfo {

inline constexpr const char* kAllMachines = "all";

struct PermitInfo {
  bool admitted = false;
  std::vector<std::string> folders;
  bool download = false;
};

class P2pInfo {
 public:
  void SetAccessPermitList(std::vector<bean::P2PAccessPermit> list);
  // Replaces the code at once: a code that was changed admits nobody from then on.
  void SetP2PVerifyCode(std::string code);
  std::string LiveVerifyCode() const;
  std::vector<bean::P2PAccessPermit> AccessPermitList() const;
  // The verify code is compared in constant time and never logged; an empty code admits nobody.
  PermitInfo GetPermitInfo(const std::string& machine_id, const std::string& token) const;

 private:
  mutable std::mutex mu_;  // guards both members; innermost lock
  std::string live_verify_code_;
  std::vector<bean::P2PAccessPermit> permits_;
};

// Whether a path lies inside the folders a machine may reach is the LAN server's test
// (server/lan/controller/shared_path.h), which the request handlers share.

}  // namespace quorvel::p2p::p2pinfo
