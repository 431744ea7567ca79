/*
 * Keeps the verify code and the permit list under one mutex and decides from both what a machine
 * may reach. GetPermitInfo reads them under a single lock, so a decision never sees the list
 * change halfway.
 */
#include "server/p2p/p2pinfo/p2p_info.h"

#include "util/common/secret_equal.h"
#include "util/log/log.h"

namespace quorvel::p2p::p2pinfo {
namespace {

std::string MachineIds(const std::vector<bean::P2PAccessPermit>& permits) {
  std::string out;
  for (const auto& p : permits) out += (out.empty() ? "" : ",") + p.MachineId;
  return out;
}

}  // namespace

void P2pInfo::SetAccessPermitList(std::vector<bean::P2PAccessPermit> list) {
  std::lock_guard lk(mu_);
  permits_ = std::move(list);
}

void P2pInfo::SetP2PVerifyCode(std::string code) {
  std::lock_guard lk(mu_);
  live_verify_code_ = std::move(code);
}

std::string P2pInfo::LiveVerifyCode() const {
  std::lock_guard lk(mu_);
  return live_verify_code_;
}

std::vector<bean::P2PAccessPermit> P2pInfo::AccessPermitList() const {
  std::lock_guard lk(mu_);
  return permits_;
}

PermitInfo P2pInfo::GetPermitInfo(const std::string& machine_id, const std::string& token) const {
  std::lock_guard lk(mu_);
  LOGD("GetPermitInfo:", machine_id, "AccessPermitList:", MachineIds(permits_), "MachineId:", machine_id);
  // Without the test for an empty code, an empty token would match it.
  if (live_verify_code_.empty() || !common::SecretEquals(token, live_verify_code_)) return {};
  for (const auto& p : permits_)
    if (p.MachineId == machine_id) return {true, p.FolderScope, p.Download};
  // A second pass, so that a machine's own entry wins wherever it stands. If "all" allows
  // downloads and the machine's entry does not, the machine may not download.
  for (const auto& p : permits_)
    if (p.MachineId == kAllMachines) return {true, p.FolderScope, p.Download};
  return {};
}

}  // namespace quorvel::p2p::p2pinfo
