#pragma once
// Small helpers shared across scoutd: list mapping, extension lookup, the machine's addresses
// and random codes.
#include <string>
#include <vector>

#include "util/common/file_ext.h"
#include "util/common/machine_addrs.h"
#include "util/common/rand_string.h"

namespace quorvel::common {

// fn applied to each text, the results in the same order.
template <typename Fn>
std::vector<std::string> Map(const std::vector<std::string>& texts, Fn&& fn) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.push_back(fn(t));
  return out;
}

}  // namespace quorvel::common
