/*
 * Builds the reply meta for success and failure and turns a finished envelope into its full or
 * short JSON text.
 */
#include "server/local/controller/envelope.h"

#include <utility>

#include "bean/result_json.h"
#include "util/fields/json.h"

namespace quorvel::server::local::controller {

controller::Meta SuccessMeta() {
  controller::Meta meta;
  meta.Status = meta.Name = meta.Message = kStatusSuccess;
  return meta;
}

controller::Meta FailMeta(std::string name, std::string message) {
  controller::Meta meta;
  meta.Status = kStatusFail;
  meta.Name = std::move(name);
  meta.Message = std::move(message);
  return meta;
}

nlohmann::ordered_json MetaJson(const controller::Meta& meta) { return fields::ToJson(meta); }

// ordered_json keeps insertion order, so the members are listed here in the order the text shows
// them.
nlohmann::ordered_json ShortMetaJson(const controller::Meta& meta) {
  return nlohmann::ordered_json{{"message", meta.Message}, {"name", meta.Name}, {"status", meta.Status}};
}

std::string EncodeFull(const Result& result) { return bean::EncodeResult(result); }

// Puts "data" before "meta" and takes the meta from ShortMetaJson, so both give the same short
// form.
std::string EncodeShort(const Result& result) {
  return fields::DumpJson(nlohmann::ordered_json{{"data", result.Data}, {"meta", ShortMetaJson(result.Meta)}});
}

}  // namespace quorvel::server::local::controller
