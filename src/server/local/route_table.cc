#include "server/local/route_table.h"

namespace quorvel::server::local {
namespace {

// Splits "/a/b" into "a", "b"; the leading slash is required, and an empty segment (as in
// "/a//b" or "/a/") is kept so that it never matches a parameter.
std::optional<std::vector<std::string_view>> Segments(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::vector<std::string_view> out;
  path.remove_prefix(1);
  for (;;) {
    const auto slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

bool Match(std::string_view pattern, std::string_view path, std::map<std::string, std::string>& params) {
  const auto want = Segments(pattern);
  const auto got = Segments(path);
  if (!want || !got || want->size() != got->size()) return false;
  for (std::size_t i = 0; i < want->size(); ++i) {
    const std::string_view w = (*want)[i];
    const std::string_view g = (*got)[i];
    if (!w.empty() && w.front() == ':') {
      if (g.empty()) return false;
      params.emplace(std::string(w.substr(1)), std::string(g));
    } else if (w != g) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<RouteMatch> RouteTable::Find(std::string_view method, std::string_view path) const {
  for (const Route& route : routes_) {
    if (route.method != method) continue;
    RouteMatch match;
    if (Match(route.path, path, match.params)) {
      match.route = &route;
      return match;
    }
  }
  return std::nullopt;
}

}  // namespace quorvel::server::local
