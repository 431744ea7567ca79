#pragma once
// The text of the reply envelope with the full meta of five texts, in field order.
#include <string>

#include <nlohmann/json.hpp>

#include "bean/result.h"
#include "util/fields/json.h"
#include "util/fields/json_text.h"

namespace quorvel::bean {

// The text of {"data": data, "meta": meta} as one object dumped, written straight from the
// records (pages of rows are the largest replies) without first copying the data into it.
template <typename T>
std::string EncodeResultOf(const T& data, const Meta& meta) {
  std::string out = "{\"data\":";
  fields::AppendJsonText(out, data);
  out += ",\"meta\":";
  fields::AppendJsonText(out, meta);
  out += '}';
  return out;
}

inline std::string EncodeResult(const Result& result) { return EncodeResultOf(result.Data, result.Meta); }

}  // namespace quorvel::bean
