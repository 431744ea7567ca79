#pragma once
// The origins, besides the service's own, from which web pages may call the local API (the
// desktop user interface's, when it sends one): a JSON array of texts such as
// ["app://quorvel"] under the configuration key config::kLocalApiAllowedOrigins. Empty by default.
#include <string>
#include <string_view>
#include <vector>

#include "service/config/config.h"

namespace quorvel::server::local {

// The entries of a stored value: the texts of a JSON array; anything else reads as none.
std::vector<std::string> ParseAllowedOrigins(std::string_view stored);

// The configured list, read from the configuration table at each call. A store that cannot be
// read gives none (logged).
std::vector<std::string> ConfiguredAllowedOrigins(config::ConfigTable& config);

}  // namespace quorvel::server::local
