#pragma once
// JSON through the field table: encoding in field order, lenient decoding field by field.
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/fields/field.h"

namespace quorvel::fields {

// Every JSON text the system writes goes through here, or through json_text.h, which writes the
// same text straight from records: names need not be UTF-8, so invalid bytes are replaced
// instead of throwing.
template <typename J>
std::string DumpJson(const J& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---- encoding ----

template <typename T>
nlohmann::ordered_json EncodeValue(const T& v);

// The members are appended in field order: a field table's keys are distinct, and looking each
// one up first (operator[] of the ordered object searches it from the start) made encoding a
// page of rows cost more than reading it.
template <Described R>
nlohmann::ordered_json ToJson(const R& record) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  auto& members = static_cast<nlohmann::ordered_json::object_t::Container&>(
      out.get_ref<nlohmann::ordered_json::object_t&>());
  members.reserve(FieldCount<R>());
  ForEachField<R>([&](const auto& f) { members.emplace_back(std::string(f.json_key), EncodeValue(record.*(f.member))); });
  return out;
}

namespace detail {
template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <typename T>
struct IsStringMap : std::false_type {};
template <typename T, typename C, typename A>
struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};
}  // namespace detail

template <typename T>
nlohmann::ordered_json EncodeValue(const T& v) {
  if constexpr (Described<T>) {
    return ToJson(v);
  } else if constexpr (detail::IsVector<T>::value) {
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    for (const auto& e : v) arr.push_back(EncodeValue(e));
    return arr;
  } else if constexpr (detail::IsStringMap<T>::value) {
    nlohmann::ordered_json obj = nlohmann::ordered_json::object();
    for (const auto& [k, e] : v) obj[k] = EncodeValue(e);
    return obj;
  } else {
    return nlohmann::ordered_json(v);
  }
}

// ---- lenient decoding ----

// Decodes j into out; returns false (leaving out unchanged) when j has the wrong type or, for
// a number, a value the member cannot hold. Containers are taken whole or not at all.
template <typename J, typename T>
bool DecodeValue(const J& j, T& out);

// Decodes every field whose key is present with a value of the right type; a missing key, a
// null or a value of the wrong type leaves that field as it was. Never throws.
template <typename J, Described R>
void FromJson(const J& j, R& record) {
  if (!j.is_object()) return;
  ForEachField<R>([&](const auto& f) {
    auto it = j.find(std::string(f.json_key));
    if (it == j.end() || it->is_null()) return;
    DecodeValue(*it, record.*(f.member));
  });
}

// A record decoded from JSON text; text that is not JSON gives an empty record.
template <Described R>
R ParseJson(std::string_view text) {
  R record{};
  auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_discarded()) FromJson(j, record);
  return record;
}

template <typename J, typename T>
bool DecodeValue(const J& j, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string()) return false;
    out = j.template get_ref<const std::string&>();
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) return false;
    out = j.template get<bool>();
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    if (j.is_number_unsigned()) {
      auto v = j.template get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
      out = static_cast<T>(v);
      return true;
    }
    if (!j.is_number_integer()) return false;
    auto v = j.template get<std::int64_t>();
    if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
      return false;
    out = static_cast<T>(v);
    return true;
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!j.is_number()) return false;
    out = j.template get<T>();
    return true;
  } else if constexpr (Described<T>) {
    if (!j.is_object()) return false;
    T decoded{};
    FromJson(j, decoded);
    out = std::move(decoded);
    return true;
  } else if constexpr (detail::IsVector<T>::value) {
    if (!j.is_array()) return false;
    T decoded;
    decoded.reserve(j.size());
    for (const auto& e : j) {
      typename T::value_type v{};
      if (!e.is_null() && !DecodeValue(e, v)) return false;
      decoded.push_back(std::move(v));
    }
    out = std::move(decoded);
    return true;
  } else if constexpr (detail::IsStringMap<T>::value) {
    if (!j.is_object()) return false;
    T decoded;
    for (auto it = j.begin(); it != j.end(); ++it) {
      typename T::mapped_type v{};
      if (!it->is_null() && !DecodeValue(*it, v)) return false;
      decoded.emplace(it.key(), std::move(v));
    }
    out = std::move(decoded);
    return true;
  } else {
    try {
      out = j.template get<T>();
      return true;
    } catch (const nlohmann::json::exception&) {
      return false;
    }
  }
}

}  // namespace quorvel::fields
