#pragma once
// One row of t_config; also the request of the local API's configuration routes.
#include <string>
#include <tuple>

#include "util/fields/field.h"

namespace quorvel::config {

struct Config {
  std::string ConfigName;
  std::string ConfigValue;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("ConfigName", "config_name", &Config::ConfigName),
                      Make("ConfigValue", "config_value", &Config::ConfigValue)};
  }
};

}  // namespace quorvel::config
