#pragma once
// The one-column row of a "select count(*) as total ..." query.
#include <cstdint>
#include <tuple>

#include "util/fields/field.h"

namespace quorvel::datastore {

struct CountRow {
  std::int64_t Total = 0;
  static constexpr auto Fields() { return std::tuple{fields::Make("Total", "total", &CountRow::Total)}; }
};

}  // namespace quorvel::datastore
