#pragma once
// Lists of records stored as JSON text (configuration values): encoding and lenient decoding.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/fields/json.h"

namespace quorvel::fields {

// The records decoded from a JSON array; text that is not JSON, "null" or anything but an array
// of objects gives an empty list.
template <Described R>
std::vector<R> ParseJsonList(std::string_view text) {
  std::vector<R> out;
  const auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !DecodeValue(j, out)) out.clear();
  return out;
}

// The records as a JSON array, keys in field order.
template <Described R>
std::string DumpJsonList(const std::vector<R>& records) {
  return DumpJson(EncodeValue(records));
}

}  // namespace quorvel::fields
