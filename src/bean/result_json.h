#pragma once
// The text of the reply envelope with the full meta of five texts, in field order.
#include <string>

#include <nlohmann/json.hpp>

#include "bean/result.h"
#include "util/fields/json.h"

namespace quorvel::bean {

inline std::string EncodeResult(const Result& result) {
  return fields::DumpJson(nlohmann::ordered_json{{"data", result.Data}, {"meta", fields::ToJson(result.Meta)}});
}

}  // namespace quorvel::bean
