/*
 * Decides which client addresses get in and maintains the list behind that decision. AdmitAddress
 * reads the switch first and the list second, and records unknown addresses through
 * AddRemotePermitIp for later approval. Each method takes mu_ itself, so none may be called with
 * it held.
 */
#include "global/permit/permit_ips.h"

#include <algorithm>

#include "global/permit/messages.h"
#include "util/common/ipv4.h"

namespace quorvel::permit {
namespace {

using global::RemoteAccessPermitIp;

// Stored lists written by hand or by older versions may carry blanks.
bool SameAddress(const RemoteAccessPermitIp& entry, const std::string& trimmed) {
  // Only the stored side is trimmed here; the caller must pass an address already trimmed.
  return common::TrimBlanks(entry.Ip) == trimmed;
}

}  // namespace

void PermitIpList::Load(std::vector<RemoteAccessPermitIp> ips, bool limit_on) {
  std::lock_guard lock(mu_);
  ips_ = std::move(ips);
  limit_on_.store(limit_on);
}

std::vector<RemoteAccessPermitIp> PermitIpList::GetCurrentPermitIp() const {
  std::lock_guard lock(mu_);
  return ips_;
}

Expected<void> PermitIpList::AddRemotePermitIp(const std::string& ip, const std::string& description, bool approved) {
  if (!common::ValidIP4(ip)) return Fail(msg::kIpInvalid);
  const std::string trimmed = common::TrimBlanks(ip);
  std::lock_guard lock(mu_);
  // The search and the push_back share one lock, so two simultaneous adds of one address cannot
  // both succeed.
  if (std::any_of(ips_.begin(), ips_.end(), [&](const RemoteAccessPermitIp& e) { return SameAddress(e, trimmed); }))
    return Fail(msg::kIpExists);
  ips_.push_back({trimmed, description, approved});
  return {};
}

void PermitIpList::DelRemotePermitIp(const std::string& ip) {
  const std::string trimmed = common::TrimBlanks(ip);
  std::lock_guard lock(mu_);
  std::erase_if(ips_, [&](const RemoteAccessPermitIp& e) { return SameAddress(e, trimmed); });
}

void PermitIpList::EditRemotePermitIp(const std::string& ip, const std::string& description, bool approved) {
  const std::string trimmed = common::TrimBlanks(ip);
  std::lock_guard lock(mu_);
  for (RemoteAccessPermitIp& e : ips_) {
    if (!SameAddress(e, trimmed)) continue;
    e.Description = description;
    e.Approved = approved;
    // Only the first match is edited, whereas DelRemotePermitIp removes them all.
    return;
  }
}

bool PermitIpList::AdmitAddress(const std::string& client_ip) {
  if (!IpLimitOn()) return true;
  const std::string address = common::UnmappedIPv4(client_ip);
  {
    // The lock ends with this block because AddRemotePermitIp locks mu_ again, and std::mutex is
    // not recursive.
    std::lock_guard lock(mu_);
    for (const RemoteAccessPermitIp& e : ips_)
      if (e.Approved && SameAddress(e, address)) return true;
  }
  // Listed but not approved: the add fails and the entry stays as it is.
  (void)AddRemotePermitIp(address, "", false);
  return false;
}

}  // namespace quorvel::permit
