#include "extract/remote/client/extract_reply.h"

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "extract/remote/bean/extract_bean.h"
#include "extract/remote/client/messages.h"

namespace quorvel::extract::remote::client {
namespace {

ExtractResult NotJson() { return {"", ExtractServiceError, std::string(msg::kHasErr) + msg::kNotJsonReply}; }

ExtractResult FromReply(bean::ExtractRes res) {
  if (res.Status == bean::kExtractFailed)
    return {std::move(res.Str), ExtractServiceError, std::string(msg::kHasErr) + res.ErrorInfo};
  return {std::move(res.Str), ExtractOk, ""};
}

std::string Dump(const nlohmann::json& j) {
  if (j.is_string()) return j.get<std::string>();
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Through the field table's decoder (nlohmann, a character at a time): for the replies that the
// fast reader leaves to it.
ExtractResult DecodeByFieldTable(const std::string& body) {
  const auto j = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return NotJson();
  if (auto errors = j.find("errors"); errors != j.end())
    return {"", ExtractServiceError, std::string(msg::kHasErr) + Dump(*errors)};
  bean::ExtractRes res;
  bean::DecodeExtractRes(body, res);
  return FromReply(std::move(res));
}

void ReadText(const std::optional<simdjson::dom::element>& value, std::string& out) {
  std::string_view text;
  if (value && value->get_string().get(text) == simdjson::SUCCESS) out.assign(text);
}

// An integer that an int holds; a float, or a value out of range, is no status.
void ReadStatus(const std::optional<simdjson::dom::element>& value, int& out) {
  std::int64_t number = 0;
  if (!value || value->get_int64().get(number) != simdjson::SUCCESS) return;
  if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return;
  out = static_cast<int>(number);
}

// A reply that simdjson reads (a well-formed JSON text without an "errors" key), decoded as the
// field table would decode it; nothing for the others. simdjson validates the whole text as the
// field table's parser does, and copies long strings many bytes at a time.
std::optional<ExtractResult> DecodeQuickly(const std::string& body) {
  // The thread's parser keeps its buffers for the next reply; a long text gets a parser of its
  // own, freed with it, so a thread does not hold the largest reply's buffers for good.
  constexpr std::size_t kKeptCapacity = 1 << 20;
  thread_local simdjson::dom::parser kept;
  std::optional<simdjson::dom::parser> once;
  simdjson::dom::parser& parser = body.size() <= kKeptCapacity ? kept : once.emplace();
  simdjson::dom::element root;
  if (parser.parse(body).get(root) != simdjson::SUCCESS) return std::nullopt;
  simdjson::dom::object object;
  if (root.get_object().get(object) != simdjson::SUCCESS) return NotJson();
  std::optional<simdjson::dom::element> str, status, error_info;
  for (const simdjson::dom::key_value_pair field : object) {
    if (field.key == "errors") return std::nullopt;  // its value is shown as the field table's JSON writes it
    if (field.key == "str") str = field.value;
    if (field.key == "status") status = field.value;
    if (field.key == "error_info") error_info = field.value;
  }
  bean::ExtractRes res;
  ReadText(str, res.Str);
  ReadStatus(status, res.Status);
  ReadText(error_info, res.ErrorInfo);
  return FromReply(std::move(res));
}

}  // namespace

ExtractResult DecodeExtractReply(const std::string& body) {
  if (auto quick = DecodeQuickly(body)) return std::move(*quick);
  return DecodeByFieldTable(body);
}

}  // namespace quorvel::extract::remote::client
