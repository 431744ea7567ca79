#pragma once
// The request of "/start_manual_index": both lists go to the index coordinator unchanged; two
// empty lists ask for a full run.
#include <string>
#include <tuple>
#include <vector>

#include "util/fields/field.h"

namespace quorvel::server::local::controller {

struct ManualIndexReq {
  std::vector<std::string> CustomizeManualIndexFolder;
  std::vector<std::string> CustomizeManualIndexType;

  static constexpr auto Fields() {
    using fields::Make;
    using M = ManualIndexReq;
    return std::tuple{Make("CustomizeManualIndexFolder", "customize_manual_index_folder",
                           &M::CustomizeManualIndexFolder),
                      Make("CustomizeManualIndexType", "customize_manual_index_type", &M::CustomizeManualIndexType)};
  }
};

}  // namespace quorvel::server::local::controller
