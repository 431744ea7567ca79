/*
 * Reads the configured origins afresh at each call and decodes them leniently, so that a bad value
 * or a failed read ends in an empty list.
 */
#include "server/local/allowed_origins.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "server/local/messages.h"
#include "service/config/keys.h"
#include "util/log/log.h"

namespace quorvel::server::local {

std::vector<std::string> ParseAllowedOrigins(std::string_view stored) {
  std::vector<std::string> origins;
  const auto j = nlohmann::json::parse(stored, nullptr, /*allow_exceptions=*/false);
  // Malformed text gives a discarded value, which is no array either, so this test covers both
  // cases.
  if (!j.is_array()) return origins;
  for (const auto& e : j)
    if (e.is_string()) origins.push_back(e.get<std::string>());
  return origins;
}

std::vector<std::string> ConfiguredAllowedOrigins(config::ConfigTable& config) {
  try {
    return ParseAllowedOrigins(config.GetConfig(config::kLocalApiAllowedOrigins, config::kLocalApiAllowedOriginsDefault));
  } catch (const std::exception& e) {
    LOGE(msg::kAllowedOriginsUnreadable, e);
    return {};
  }
}

}  // namespace quorvel::server::local
