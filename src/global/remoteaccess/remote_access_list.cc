/*
 * Holds the remote machines in memory and probes them over HTTP. The public checks turn an
 * address, or the whole list, into entry keys; CheckRemoteAccess then copies the entry under the
 * lock, pings without it, and looks the key up again to store the reply. Keys come from a counter
 * that only goes up, so a result cannot land on an entry added later under the same address.
 */
#include "global/remoteaccess/remote_access_list.h"

#include <algorithm>
#include <thread>

#include "global/remoteaccess/messages.h"
#include "global/remoteaccess/ping_client.h"
#include "util/common/ipv4.h"
#include "util/log/log.h"

namespace quorvel::remoteaccess {

using global::RemoteAccess;

RemoteAccessList::RemoteAccessList(Deps deps) : deps_(std::move(deps)) {}

void RemoteAccessList::Load(std::vector<RemoteAccess> entries) {
  std::lock_guard lock(mu_);
  entries_.clear();
  // Reloaded entries get new keys even for unchanged addresses, so a probe begun before the reload
  // finds no entry and drops its result.
  for (RemoteAccess& a : entries) entries_.push_back({next_key_++, std::move(a)});
}

std::vector<RemoteAccess> RemoteAccessList::Get() const {
  std::lock_guard lock(mu_);
  std::vector<RemoteAccess> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) out.push_back(e.access);
  return out;
}

Expected<void> RemoteAccessList::AddRemoteAccess(const RemoteAccess& entry) {
  if (entry.Ip.empty()) return Fail(msg::kIpEmpty);
  if (entry.Username.empty()) return Fail(msg::kUsernameEmpty);
  if (entry.Password.empty()) return Fail(msg::kPasswordEmpty);
  if (!common::ValidIP4(entry.Ip)) return Fail(msg::kIpInvalid);
  RemoteAccess added = entry;
  added.Ip = common::TrimBlanks(entry.Ip);
  // One lock covers both the duplicate check and the append; otherwise two concurrent adds of the
  // same address could both pass.
  std::lock_guard lock(mu_);
  // Listed addresses are trimmed here too, because Load takes entries as they come.
  if (std::any_of(entries_.begin(), entries_.end(),
                  [&](const Entry& e) { return common::TrimBlanks(e.access.Ip) == added.Ip; }))
    return Fail(msg::kIpExists);
  entries_.push_back({next_key_++, std::move(added)});
  return {};
}

void RemoteAccessList::DelRemoteAccess(const std::string& ip) {
  const std::string trimmed = common::TrimBlanks(ip);
  std::lock_guard lock(mu_);
  std::erase_if(entries_, [&](const Entry& e) { return common::TrimBlanks(e.access.Ip) == trimmed; });
}

bool RemoteAccessList::CheckRemoteAccessByIp(const std::string& ip) {
  const std::string trimmed = common::TrimBlanks(ip);
  std::optional<std::uint64_t> key;
  {
    std::lock_guard lock(mu_);
    for (const Entry& e : entries_)
      if (common::TrimBlanks(e.access.Ip) == trimmed) key = e.key;
  }
  // The lock is released by now; CheckRemoteAccess takes mu_ itself, and std::mutex is not
  // recursive.
  return key && CheckRemoteAccess(*key);
}

void RemoteAccessList::CheckAllRemoteAccess() {
  std::vector<std::uint64_t> keys;
  {
    std::lock_guard lock(mu_);
    for (const Entry& e : entries_) keys.push_back(e.key);
  }
  std::vector<std::jthread> probes;
  probes.reserve(keys.size());
  // The jthread destructors join at the end of the function, which is what makes it wait for the
  // probes.
  for (std::uint64_t key : keys) probes.emplace_back([this, key] { CheckRemoteAccess(key); });
}

bool RemoteAccessList::CheckRemoteAccess(std::uint64_t key) {
  RemoteAccess probed;
  {
    std::lock_guard lock(mu_);
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (it == entries_.end()) return false;
    // Cleared before the ping, so the early return on failure leaves both false.
    it->access.Status = it->access.Upload = false;
    probed = it->access;
  }
  const std::string url = "http://" + common::TrimBlanks(probed.Ip) + ":" + deps_.remote_port + "/remote/ping";
  LOGD(msg::kPingUrl, url);
  const std::optional<bean::RemoteService> reply =
      deps_.ping ? deps_.ping(url, probed.Username, probed.Password)
                 : PingRemote(url, probed.Username, probed.Password);
  if (!reply) return false;
  LOGD(msg::kPingUrl, url, msg::kPingUpload, reply->Upload);
  std::lock_guard lock(mu_);
  // The list may have changed during the ping, so the earlier iterator cannot be used again.
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  if (it == entries_.end()) return false;
  it->access.Status = true;
  it->access.Upload = reply->Upload;
  it->access.Search = reply->Search;
  return true;
}

}  // namespace quorvel::remoteaccess
