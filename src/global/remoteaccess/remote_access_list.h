#pragma once
// The other machines whose LAN servers this machine uses, in the order of adding, with what the
// last probe of each found. mu_ guards entries_ and next_key_; a probe does not hold it while it
// waits for the network, and an entry removed meanwhile is not written by its probe.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bean/remote_service.h"
#include "global/remote_access.h"
#include "util/base/error.h"

namespace quorvel::remoteaccess {

class RemoteAccessList {
 public:
  // Asks a LAN server at url with the user name and password: the reply's data on success.
  using Ping = std::function<std::optional<bean::RemoteService>(const std::string& url, const std::string& username,
                                                                const std::string& password)>;
  struct Deps {
    std::string remote_port;  // this machine's own LAN port, where the others listen too
    Ping ping;                // empty: PingRemote (ping_client.h)
  };

  explicit RemoteAccessList(Deps deps);

  // Replaces the list (start-up: the stored one).
  void Load(std::vector<global::RemoteAccess> entries);
  std::vector<global::RemoteAccess> Get() const;

  // Appends an entry after the checks of msg: ip, user name and password present, the ip a
  // dotted IPv4 address not listed yet. The address is stored trimmed; the name may be empty.
  Expected<void> AddRemoteAccess(const global::RemoteAccess& entry);
  // Removes the entry with this address.
  void DelRemoteAccess(const std::string& ip);

  // Probes the entry with this address and gives its resulting Status; false, with nothing sent,
  // when there is none.
  bool CheckRemoteAccessByIp(const std::string& ip);
  // Probes every entry in parallel and returns when all probes have ended.
  void CheckAllRemoteAccess();

 private:
  struct Entry {
    std::uint64_t key = 0;  // tells a probe whether its entry is still there
    global::RemoteAccess access;
  };

  // Probes the entry with this key and writes the outcome back; its Status.
  bool CheckRemoteAccess(std::uint64_t key);

  const Deps deps_;
  mutable std::mutex mu_;
  std::vector<Entry> entries_;
  std::uint64_t next_key_ = 1;
};

}  // namespace quorvel::remoteaccess
