#pragma once
// A map of texts that stays null in JSON until it is set, so that an absent map is told apart
// from an empty one.
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quorvel::config {

struct OptionalTextMap {
  std::optional<std::map<std::string, std::string>> value;

  // The text under key; empty when the map is absent or has no such key.
  std::string Find(const std::string& key) const {
    if (!value) return {};
    auto it = value->find(key);
    return it == value->end() ? std::string() : it->second;
  }
};

template <typename J>
void to_json(J& j, const OptionalTextMap& m) {
  if (m.value)
    j = *m.value;
  else
    j = nullptr;
}

// Throws the JSON library's type error for anything but an object of texts; the field decoder
// then keeps the field as it was.
template <typename J>
void from_json(const J& j, OptionalTextMap& m) {
  m.value = j.template get<std::map<std::string, std::string>>();
}

}  // namespace quorvel::config
