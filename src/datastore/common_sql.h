#pragma once
// One statement of a write batch, and the values bound to its "?" placeholders.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quorvel::datastore {

// A bound value: a text or an integer (narrower integers convert).
using Param = std::variant<std::string, std::int64_t>;

struct CommonSQL {
  std::string SQL;
  std::vector<Param> Params;
};

}  // namespace quorvel::datastore
