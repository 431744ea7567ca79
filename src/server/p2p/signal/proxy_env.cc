/*
 * Chooses the proxy for a host from environment settings, or none. ProxyFor rules out loopback and
 * excluded hosts first, then parses the setting for the scheme as a URI; ProxyFromEnvironment
 * supplies it with a lookup based on getenv. A setting that cannot be parsed means no proxy, not
 * an error.
 */
#include "server/p2p/signal/proxy_env.h"

#include <cstdlib>
#include <sstream>

#include <Poco/URI.h>

namespace quorvel::p2p::signal {
namespace {

// A variable set to an empty string counts as unset, so the upper-case name is still tried.
std::optional<std::string> Either(const EnvLookup& env, const std::string& lower, const std::string& upper) {
  if (auto v = env(lower); v && !v->empty()) return v;
  if (auto v = env(upper); v && !v->empty()) return v;
  return std::nullopt;
}

bool IsLoopback(const std::string& host) {
  return host == "localhost" || host.rfind("127.", 0) == 0 || host == "::1" || host == "[::1]";
}

bool Excluded(const std::string& host, const std::string& no_proxy) {
  std::stringstream list(no_proxy);
  std::string entry;
  while (std::getline(list, entry, ',')) {
    while (!entry.empty() && entry.front() == ' ') entry.erase(entry.begin());
    while (!entry.empty() && entry.back() == ' ') entry.pop_back();
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (entry.front() == '.') entry.erase(entry.begin());
    if (host == entry) return true;
    // The dot before the suffix keeps labels whole: entry "b.c" matches host "a.b.c" but not
    // "ab.c".
    if (host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
        host[host.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

}  // namespace

std::optional<ProxyAddress> ProxyFor(const std::string& scheme, const std::string& host, const EnvLookup& env) {
  if (IsLoopback(host)) return std::nullopt;
  if (auto no = Either(env, "no_proxy", "NO_PROXY"); no && Excluded(host, *no)) return std::nullopt;
  auto value = scheme == "wss" ? Either(env, "https_proxy", "HTTPS_PROXY") : Either(env, "http_proxy", "HTTP_PROXY");
  if (!value) return std::nullopt;
  std::string text = *value;
  // Without a scheme, "proxy:3128" would be parsed with "proxy" as the scheme, so one is put in
  // front.
  if (text.find("://") == std::string::npos) text = "http://" + text;
  try {
    Poco::URI uri(text);
    if (uri.getHost().empty()) return std::nullopt;
    // getPort returns 0 when the text gives no port and the scheme has no known default; 80 is
    // used then.
    return ProxyAddress{uri.getHost(), uri.getPort() ? uri.getPort() : static_cast<unsigned short>(80)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<ProxyAddress> ProxyFromEnvironment(const std::string& scheme, const std::string& host) {
  return ProxyFor(scheme, host, [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  });
}

}  // namespace quorvel::p2p::signal
