/*
 * Turns data-channel messages, records and results into MessagePack bytes and back. A result goes
 * through the record functions: EncodeResult builds a map and passes it to EncodeRecord, and
 * DecodeResult undoes both steps. Bytes that are not valid MessagePack come back as an error
 * value, not an exception.
 */
#include "server/p2p/rtc/rtc_codec.h"

#include <cstdint>
#include <vector>

#include "util/fields/json.h"

namespace quorvel::p2p::rtc {
namespace {

// Unsigned is tested first because is_number_integer is true for both kinds, and a value above the
// signed 64-bit maximum must not pass through int64. Another type, such as 7.0 or "7", gives false
// and the whole message is refused.
template <typename T>
bool Int(const nlohmann::json& m, const char* key, T& out) {
  auto it = m.find(key);
  if (it == m.end()) return true;  // absent: zero
  if (it->is_number_unsigned()) {
    out = static_cast<T>(it->get<std::uint64_t>());
    return true;
  }
  if (it->is_number_integer()) {
    out = static_cast<T>(it->get<std::int64_t>());
    return true;
  }
  return false;
}

}  // namespace

std::string EncodeRtcMessage(const bean::RtcMessage& m) {
  nlohmann::json j = nlohmann::json::object();
  j["Token"] = m.Token;
  j["ID"] = m.ID;
  j["Cmd"] = m.Cmd;
  j["Content"] = nlohmann::json::binary(std::vector<std::uint8_t>(m.Content.begin(), m.Content.end()));
  j["Count"] = m.Count;
  // DecodeRtcMessage looks for this exact key; spelt otherwise here, the field would silently stay
  // at its default there.
  j["Seial"] = m.Seial;
  j["Type"] = m.Type;
  std::vector<std::uint8_t> out = nlohmann::json::to_msgpack(j);
  return std::string(out.begin(), out.end());
}

Expected<bean::RtcMessage> DecodeRtcMessage(std::string_view bytes) {
  // The true asks for strict parsing: bytes left over after the one value make it fail.
  nlohmann::json j = nlohmann::json::from_msgpack(bytes.begin(), bytes.end(), true, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return Fail("data channel message does not decode");
  bean::RtcMessage m;
  // A Token of another type is skipped, whereas a mistyped number below fails the message.
  if (auto it = j.find("Token"); it != j.end() && it->is_string()) m.Token = it->get<std::string>();
  if (auto it = j.find("Content"); it != j.end()) {
    if (it->is_binary()) {
      const auto& bin = it->get_binary();
      m.Content.assign(bin.begin(), bin.end());
    } else if (it->is_string()) {
      m.Content = it->get<std::string>();
    }
  }
  if (!Int(j, "ID", m.ID) || !Int(j, "Cmd", m.Cmd) || !Int(j, "Count", m.Count) || !Int(j, "Seial", m.Seial) ||
      !Int(j, "Type", m.Type))
    return Fail("data channel message does not decode");
  return m;
}

std::string EncodeRecord(const nlohmann::ordered_json& value) {
  std::vector<std::uint8_t> out = nlohmann::ordered_json::to_msgpack(value);
  return std::string(out.begin(), out.end());
}

Expected<nlohmann::ordered_json> DecodeRecord(std::string_view bytes) {
  auto j = nlohmann::ordered_json::from_msgpack(bytes.begin(), bytes.end(), true, /*allow_exceptions=*/false);
  if (j.is_discarded()) return Fail("record does not decode");
  return j;
}

std::string EncodeResult(const bean::Result& result) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["data"] = result.Data;
  j["meta"] = fields::ToJson(result.Meta);
  return EncodeRecord(j);
}

Expected<bean::Result> DecodeResult(std::string_view bytes) {
  auto j = DecodeRecord(bytes);
  if (!j) return tl::unexpected(j.error());
  if (!j->is_object()) return Fail("result does not decode");
  bean::Result result;
  // A missing data key reads as null.
  result.Data = j->contains("data") ? (*j)["data"] : nlohmann::ordered_json();
  if (auto it = j->find("meta"); it != j->end()) fields::FromJson(*it, result.Meta);
  return result;
}

}  // namespace quorvel::p2p::rtc
