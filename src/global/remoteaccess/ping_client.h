#pragma once
// The probe of another machine's LAN server: POST "/remote/ping" with the stored user name and
// password, bounded by a time-out for the whole exchange.
#include <chrono>
#include <optional>
#include <string>

#include "bean/remote_service.h"

namespace quorvel::remoteaccess {

inline constexpr std::chrono::milliseconds kPingTimeout{4000};

// The reply's data when it decodes as the reply envelope and its "meta" "status" is "success";
// none on a transport failure, a time-out or any other reply. The HTTP status is not looked at.
// The other machine is on the local network: proxy settings are not used.
std::optional<bean::RemoteService> PingRemote(const std::string& url, const std::string& username,
                                              const std::string& password,
                                              std::chrono::milliseconds timeout = kPingTimeout);

}  // namespace quorvel::remoteaccess
