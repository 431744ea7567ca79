/*
 * Compares Host and Origin values as whole strings, with no parsing of their parts.
 */
#include "server/local/request_guard.h"

#include <strings.h>

#include "util/http/request_checks.h"

namespace quorvel::server::local {
namespace {

// The sizes must match first: strncasecmp over a.size() characters alone would accept a mere
// prefix of b.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

bool HostAllowed(std::string_view host, int port) { return http::HostAllowed(host, port); }

bool IsOwnOrigin(std::string_view origin, int port) {
  const std::string p = ":" + std::to_string(port);
  return SameText(origin, "http://127.0.0.1" + p) || SameText(origin, "http://localhost" + p);
}

// Empty entries are skipped, or one would let an empty Origin header through.
bool ListedOrigin(std::string_view origin, const std::vector<std::string>& allowed) {
  for (const auto& a : allowed)
    if (!a.empty() && SameText(origin, a)) return true;
  return false;
}

bool IsNullOrigin(std::string_view origin) { return SameText(origin, "null"); }

}  // namespace quorvel::server::local
