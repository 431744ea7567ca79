#pragma once
// The text of the reply envelope with the full meta of five texts, in field order.
#include <string>

#include <nlohmann/json.hpp>

#include "bean/result.h"
#include "util/fields/json.h"
#include "util/fields/json_text.h"

namespace quorvel::bean {

// The same text as dumping {"data": ..., "meta": ...} as one object, without first copying the
// payload into that object.
inline std::string EncodeResult(const Result& result) {
  return "{\"data\":" + fields::DumpJson(result.Data) + ",\"meta\":" + fields::JsonText(result.Meta) + "}";
}

// The same text as EncodeResult of a Result whose Data is fields::EncodeValue(data), written
// straight from the records (pages of rows are the largest replies).
template <typename T>
std::string EncodeResultOf(const T& data, const Meta& meta) {
  std::string out = "{\"data\":";
  fields::AppendJsonText(out, data);
  out += ",\"meta\":";
  fields::AppendJsonText(out, meta);
  out += '}';
  return out;
}

}  // namespace quorvel::bean
