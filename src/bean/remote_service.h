#pragma once
// The data of a LAN server's "/remote/ping" reply: what the caller may do on that machine.
#include <tuple>

#include "util/fields/field.h"

namespace quorvel::bean {

struct RemoteService {
  bool Search = false;
  bool Upload = false;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Search", "search", &RemoteService::Search), Make("Upload", "upload", &RemoteService::Upload)};
  }
};

}  // namespace quorvel::bean
