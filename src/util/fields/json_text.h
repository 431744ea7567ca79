#pragma once
// JSON text written straight from records through their field tables, without building a
// nlohmann tree first: the same text, byte for byte, as DumpJson(EncodeValue(value)), at a
// fraction of the cost for pages of rows. Strings are written as DumpJson writes them: not
// escaped beyond JSON's needs (no ASCII-only form), and bytes that are not UTF-8 replaced by
// U+FFFD the way nlohmann's replace handler does (json_string.cc).
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "util/fields/json.h"

namespace quorvel::fields {

// Appends s as a JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view s);

template <typename T>
void AppendJsonText(std::string& out, const T& value);

// The JSON text of a value: a record, a list or a map of them, or a plain value.
template <typename T>
std::string JsonText(const T& value) {
  std::string out;
  AppendJsonText(out, value);
  return out;
}

namespace detail {

template <typename T>
inline constexpr bool kIsJson = std::is_same_v<T, nlohmann::json> || std::is_same_v<T, nlohmann::ordered_json>;

// The integer types that nlohmann writes as decimal numbers; character types are left to it.
template <typename T>
inline constexpr bool kDecimalInteger =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, signed char> && !std::is_same_v<T, unsigned char> && !std::is_same_v<T, wchar_t> &&
    !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;

// What precedes each member's value: "{" or "," and the key written as a JSON string, then ":".
// Written once per record type.
template <Described R>
const std::array<std::string, FieldCount<R>()>& KeyTexts() {
  static const auto texts = [] {
    std::array<std::string, FieldCount<R>()> out;
    std::size_t i = 0;
    ForEachField<R>([&](const auto& f) {
      out[i] = i == 0 ? "{" : ",";
      AppendJsonString(out[i], f.json_key);
      out[i++] += ':';
    });
    return out;
  }();
  return texts;
}

}  // namespace detail

template <typename T>
void AppendJsonText(std::string& out, const T& value) {
  if constexpr (Described<T>) {
    const auto& keys = detail::KeyTexts<T>();
    std::size_t i = 0;
    ForEachField<T>([&](const auto& f) {
      out += keys[i++];
      AppendJsonText(out, value.*(f.member));
    });
    out += keys.empty() ? "{}" : "}";
  } else if constexpr (std::is_same_v<T, std::string>) {
    AppendJsonString(out, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (detail::kDecimalInteger<T>) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
  } else if constexpr (detail::IsVector<T>::value) {
    out += '[';
    bool first = true;
    for (const auto& e : value) {
      if (!first) out += ',';
      first = false;
      AppendJsonText<typename T::value_type>(out, e);
    }
    out += ']';
  } else if constexpr (detail::IsStringMap<T>::value) {
    out += '{';
    bool first = true;
    for (const auto& [key, e] : value) {
      if (!first) out += ',';
      first = false;
      AppendJsonString(out, key);
      out += ':';
      AppendJsonText(out, e);
    }
    out += '}';
  } else if constexpr (detail::kIsJson<T>) {
    out += DumpJson(value);
  } else {
    // Floating-point numbers and anything rarer: nlohmann's own text (its shortest form of a
    // double is not the standard library's).
    out += DumpJson(nlohmann::ordered_json(value));
  }
}

}  // namespace quorvel::fields
