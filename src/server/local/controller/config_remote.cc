/*
 * Answers requests about three lists: approved client addresses, access permits and other
 * machines. A change to a list goes through ChangeAndSave, which alters the live list, copies it,
 * stores the copy and replies with it, under one lock shared by the three lists so that stored and
 * live state stay in step. Reads filter what the live object returns without taking that lock, and
 * the lists for search and upload probe the machines first. Decode parses and logs request bodies,
 * keeping passwords out of the log.
 */
#include "server/local/controller/config_remote.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bean/remote_access_req.h"
#include "global/permit/stored.h"
#include "global/remoteaccess/stored.h"
#include "server/local/controller/messages.h"
#include "server/local/controller/secret_mask.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::server::local::controller {
namespace {

using global::RemoteAccess;
using global::RemoteAccessPermit;
using global::RemoteAccessPermitIp;

// The empty array stands where a successful change has its list, so Data is an array in both
// cases.
Reply Failure(const std::string& text) {
  Result result;
  result.Data = nlohmann::ordered_json::array();
  result.Meta = FailMeta(kStatusFail, text);
  return FullReply(result);
}

// A list as the replies show it: passwords masked (the address list holds none).
nlohmann::ordered_json Shown(const std::vector<RemoteAccessPermitIp>& ips) { return fields::EncodeValue(ips); }
// Takes the list by value, so masking works on the caller's copy and the live list keeps its
// passwords.
nlohmann::ordered_json Shown(std::vector<RemoteAccessPermit> permits) {
  return fields::EncodeValue(MaskPasswords(std::move(permits)));
}
nlohmann::ordered_json Shown(std::vector<RemoteAccess> machines) {
  return fields::EncodeValue(MaskPasswords(std::move(machines)));
}

// The decoded request as the log shows it: never with its password.
template <typename R>
void LogRequest(const R& req) {
  // The password is removed from the encoded copy only, so req keeps it for the handler; a request
  // type without that field is unaffected.
  nlohmann::ordered_json j = fields::ToJson(req);
  j.erase("password");
  LOGD(msg::kReq, fields::DumpJson(j));
}

template <typename R>
R Decode(const Request& request) {
  R req = fields::ParseJson<R>(request.body);
  LogRequest(req);
  return req;
}

// A record being added is not known yet, so the mask in its password stands for none: a
// user's further permit then takes over that user's password, and nothing stores the mask.
void DropMask(std::string& password) {
  if (password == kSecretMask) password.clear();
}

// The change, the copy and the save of one list, in that order, under the save lock; the
// reply's list (passwords masked) or the change's failure.
template <typename Change, typename Copy, typename Save>
Reply ChangeAndSave(const Deps& deps, Change change, Copy copy, Save save) {
  // Held from the change to the save: if two additions overlapped, the copy taken first could be
  // saved last and drop the other's entry from the store.
  std::lock_guard lock(*deps.remote.saving);
  if (Expected<void> changed = change(); !changed) return Failure(changed.error().text);
  auto list = copy();
  // Saves the real passwords, before Shown takes the list over and masks it.
  save(list);
  return FullSuccess(Shown(std::move(list)));
}

Reply ChangeIps(const Deps& deps, const std::function<Expected<void>()>& change) {
  return ChangeAndSave(
      deps, change, [&] { return deps.remote.ips->GetCurrentPermitIp(); },
      [&](const std::vector<RemoteAccessPermitIp>& ips) { permit::SetRemoteAccessPermitIP(deps.config, ips); });
}

Reply ChangePermits(const Deps& deps, const std::function<Expected<void>()>& change) {
  return ChangeAndSave(
      deps, change, [&] { return deps.remote.permits->GetCurrentPermits(); },
      [&](const std::vector<RemoteAccessPermit>& permits) { permit::SetRemoteAccessPermitConfig(deps.config, permits); });
}

Reply ChangeMachines(const Deps& deps, const std::function<Expected<void>()>& change) {
  return ChangeAndSave(
      deps, change, [&] { return deps.remote.machines->Get(); },
      [&](const std::vector<RemoteAccess>& machines) { remoteaccess::SetRemoteAccessConfig(deps.config, machines); });
}

bool KeyMatches(const RemoteAccessPermitIp& entry, const std::string& key) {
  return key.empty() || entry.Description.find(key) != std::string::npos || entry.Ip.find(key) != std::string::npos;
}

// 1 asks for approved entries and 2 for unapproved ones; any other number, such as 0, lets both
// through.
bool StatusMatches(const RemoteAccessPermitIp& entry, int approve_status) {
  if (approve_status == 1) return entry.Approved;
  if (approve_status == 2) return !entry.Approved;
  return true;
}

// Whether the permit holds one of the named rights; an empty list asks for none.
bool HoldsOneOf(const RemoteAccessPermit& permit, const std::vector<std::string>& rights) {
  if (rights.empty()) return true;
  return std::any_of(rights.begin(), rights.end(), [&](const std::string& right) {
    // A name outside these four matches nothing: ["upload", "x"] finds the permits with Upload,
    // while ["x"] finds none.
    return (right == "download" && permit.Download) || (right == "upload" && permit.Upload) ||
           (right == "preview" && permit.Preview) || (right == "search" && permit.Search);
  });
}

// Probes every machine and answers with those that pass keep.
Reply ProbedMachines(const Deps& deps, bool (*keep)(const RemoteAccess&)) {
  LOGD(msg::kReqPlain);
  // Probing precedes the read, so that keep judges each machine by its state after the probe.
  deps.remote.machines->CheckAllRemoteAccess();
  std::vector<RemoteAccess> kept;
  for (RemoteAccess& m : deps.remote.machines->Get())
    if (keep(m)) kept.push_back(std::move(m));
  return FullSuccess(Shown(std::move(kept)));
}

}  // namespace

Reply AccessPermitIPList(const Deps& deps, const Request& request) {
  const auto req = Decode<bean::RemoteAccessPermitIpSearch>(request);
  std::vector<RemoteAccessPermitIp> found;
  for (RemoteAccessPermitIp& entry : deps.remote.ips->GetCurrentPermitIp())
    if (KeyMatches(entry, req.Key) && StatusMatches(entry, req.ApproveStatus)) found.push_back(std::move(entry));
  return FullSuccess(Shown(found));
}

Reply AccessPermitIPAdd(const Deps& deps, const Request& request) {
  const auto req = Decode<RemoteAccessPermitIp>(request);
  return ChangeIps(deps, [&] { return deps.remote.ips->AddRemotePermitIp(req.Ip, req.Description, req.Approved); });
}

Reply AccessPermitIPDel(const Deps& deps, const Request& request) {
  const auto req = Decode<RemoteAccessPermitIp>(request);
  // No outcome of the deletion is looked at: the change counts as done, and the list is saved and
  // returned either way.
  return ChangeIps(deps, [&]() -> Expected<void> {
    deps.remote.ips->DelRemotePermitIp(req.Ip);
    return {};
  });
}

Reply AccessPermitIPEdit(const Deps& deps, const Request& request) {
  const auto req = Decode<RemoteAccessPermitIp>(request);
  return ChangeIps(deps, [&]() -> Expected<void> {
    deps.remote.ips->EditRemotePermitIp(req.Ip, req.Description, req.Approved);
    return {};
  });
}

Reply AccessPermitIPControl(const Deps& deps, const Request& request) {
  const auto req = Decode<bean::RemoteAccessPermitIpLimit>(request);
  // Locks by itself instead of using ChangeAndSave, because the reply is the switch and not a
  // list. The lock lasts until the switch is read back, so another request to this route cannot
  // change it in between.
  std::lock_guard lock(*deps.remote.saving);
  permit::SetRemoteAccessPermitIpLimit(*deps.remote.ips, deps.config, req.Limit);
  return FullSuccess(deps.remote.ips->IpLimitOn());
}

Reply AccessPermitList(const Deps& deps, const Request& request) {
  const auto req = Decode<bean::RemoteAccessPermitSearch>(request);
  std::vector<RemoteAccessPermit> found;
  // Both conditions must hold: Name "off" with Permits ["upload"] finds a permit named "office"
  // only if it has Upload.
  for (RemoteAccessPermit& p : deps.remote.permits->GetCurrentPermits())
    if ((req.Name.empty() || p.Name.find(req.Name) != std::string::npos) && HoldsOneOf(p, req.Permits))
      found.push_back(std::move(p));
  return FullSuccess(Shown(std::move(found)));
}

Reply AccessPermitAdd(const Deps& deps, const Request& request) {
  auto req = Decode<RemoteAccessPermit>(request);
  DropMask(req.Password);
  return ChangePermits(deps, [&] { return deps.remote.permits->AddPermit(req); });
}

Reply AccessPermitDel(const Deps& deps, const Request& request) {
  const auto req = Decode<RemoteAccessPermit>(request);
  return ChangePermits(deps, [&]() -> Expected<void> {
    // Name and folder are passed together, since one user can hold several permits.
    deps.remote.permits->DelRemoteAccessPermit(req.Name, req.FolderScope);
    return {};
  });
}

Reply AccessList(const Deps& deps, const Request&) {
  LOGD(msg::kReqPlain);
  return FullSuccess(Shown(deps.remote.machines->Get()));
}

Reply AccessAdd(const Deps& deps, const Request& request) {
  auto req = Decode<RemoteAccess>(request);
  DropMask(req.Password);
  return ChangeMachines(deps, [&] { return deps.remote.machines->AddRemoteAccess(req); });
}

Reply AccessDel(const Deps& deps, const Request& request) {
  const auto req = Decode<RemoteAccess>(request);
  return ChangeMachines(deps, [&]() -> Expected<void> {
    deps.remote.machines->DelRemoteAccess(req.Ip);
    return {};
  });
}

Reply AccessRefresh(const Deps& deps, const Request& request) {
  const auto req = Decode<RemoteAccess>(request);
  // Probes just the named machine but replies with the whole list; unlike the changes above, this
  // handler neither takes the save lock nor stores the list.
  deps.remote.machines->CheckRemoteAccessByIp(req.Ip);
  return FullSuccess(Shown(deps.remote.machines->Get()));
}

Reply AccessListForSearch(const Deps& deps, const Request&) {
  // The lambda must capture nothing, or it would not convert to the plain function pointer that
  // ProbedMachines takes.
  return ProbedMachines(deps, [](const RemoteAccess& m) { return m.Search; });
}

Reply AccessListForUpload(const Deps& deps, const Request&) {
  return ProbedMachines(deps, [](const RemoteAccess& m) { return m.Upload; });
}

}  // namespace quorvel::server::local::controller
