#pragma once
// The proxy of the environment's standard settings for one WebSocket address, as HTTP clients
// read them: "http_proxy" (or "HTTP_PROXY") for ws, "https_proxy" for wss, none for loopback
// hosts and hosts that "no_proxy" names (a name, a ".domain" suffix or "*").
#include <functional>
#include <optional>
#include <string>

namespace quorvel::p2p::signal {

struct ProxyAddress {
  std::string host;
  unsigned short port = 0;
};

using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

std::optional<ProxyAddress> ProxyFor(const std::string& scheme, const std::string& host, const EnvLookup& env);
std::optional<ProxyAddress> ProxyFromEnvironment(const std::string& scheme, const std::string& host);

}  // namespace quorvel::p2p::signal
