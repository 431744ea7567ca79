/*
 * Converts the extraction API's request and reply between JSON text and structs; replies go
 * through the field table, while requests are matched by hand to ignore letter case.
 */
#include "extract/remote/bean/extract_bean.h"

#include <nlohmann/json.hpp>

#include "util/fields/json.h"

namespace quorvel::extract::remote::bean {
namespace {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

ExtractReq DecodeExtractReq(std::string_view body) {
  ExtractReq req;
  // Without exceptions, malformed text yields a discarded value, which the object check below
  // turns away.
  const auto j = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return req;
  // Keys are visited in sorted order and the last match wins, so "path" beats "Path" wherever they
  // stand in the body.
  for (auto it = j.begin(); it != j.end(); ++it)
    if (EqualsIgnoringAsciiCase(it.key(), "path") && it->is_string()) req.Path = it->get<std::string>();
  return req;
}

std::string EncodeExtractRes(const ExtractRes& res) { return fields::DumpJson(fields::ToJson(res)); }

bool DecodeExtractRes(std::string_view body, ExtractRes& res) {
  const auto j = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return false;
  fields::FromJson(j, res);
  return true;
}

}  // namespace quorvel::extract::remote::bean
