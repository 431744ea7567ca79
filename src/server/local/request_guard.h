#pragma once
// Which requests may reach a route at all. The API listens on the loopback address, yet a web
// page in the user's browser can still send requests to it: through a host name that its owner
// re-points at 127.0.0.1 (the Host header then names that host), or straight from its own
// origin (the Origin header names it). Both are refused, and so is a request with doubled Host,
// Origin, Content-Length or Transfer-Encoding headers (http::CheckSingleHeaders), checked first.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::server::local {

// "127.0.0.1:<port>" or "localhost:<port>", letters in any case: the rule of every loopback
// server (http::HostAllowed).
bool HostAllowed(std::string_view host, int port);

// No Origin at all (not a browser's cross-site request), the service's own origin
// ("http://127.0.0.1:<port>" or "http://localhost:<port>"), or one of the allowed origins, all
// compared without regard to case. allowed is called only for a foreign origin.
template <typename AllowedFn>
bool OriginAllowed(const std::optional<std::string>& origin, int port, AllowedFn&& allowed);

// The own-origin part of OriginAllowed.
bool IsOwnOrigin(std::string_view origin, int port);
bool ListedOrigin(std::string_view origin, const std::vector<std::string>& allowed);
bool IsNullOrigin(std::string_view origin);

template <typename AllowedFn>
bool OriginAllowed(const std::optional<std::string>& origin, int port, AllowedFn&& allowed) {
  if (!origin) return true;
  // Sandboxed pages and local files send "null": never a page of ours, whatever is listed.
  if (IsNullOrigin(*origin)) return false;
  if (IsOwnOrigin(*origin, port)) return true;
  return ListedOrigin(*origin, allowed());
}

}  // namespace quorvel::server::local
