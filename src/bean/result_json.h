#pragma once
// The text of the reply envelope with the full meta of five texts, in field order.
#include <string>

#include <nlohmann/json.hpp>

#include "bean/result.h"
#include "util/fields/json.h"

namespace quorvel::bean {

// The same text as dumping {"data": ..., "meta": ...} as one object, without first copying the
// payload into that object.
inline std::string EncodeResult(const Result& result) {
  return "{\"data\":" + fields::DumpJson(result.Data) + ",\"meta\":" + fields::DumpJson(fields::ToJson(result.Meta)) +
         "}";
}

}  // namespace quorvel::bean
