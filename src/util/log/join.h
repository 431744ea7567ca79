#pragma once
// Join runs log operands together into one message: a blank goes between two neighbouring
// operands only when neither is a text, so a label such as "appData:" sits right before its
// value. Numbers print in decimal, bools as true/false, sequences as their elements separated
// by blanks inside square brackets, a variant as its held value, quorvel::Error and
// std::exception as their text, and a record as its field values inside braces.
//
// A record opts in with a function found by argument-dependent lookup, in its own namespace:
//   inline auto LogFields(const FolderInfo& f) { return std::tie(f.full_path, f.index_time); }
// Secrets are wrapped in Redacted, which prints "***".
//
// Each operand is cut to kMaxOperandBytes with a note of its full length (cut.h).
#include <concepts>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <ostream>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "util/base/error.h"
#include "util/log/cut.h"

namespace quorvel::log {

// Hides a secret (password, token, verify code, app secret) from every log entry.
struct Redacted {
  template <class T>
  explicit Redacted(const T&) {}
};

namespace join_detail {

template <class T>
struct IsVariant : std::false_type {};
template <class... V>
struct IsVariant<std::variant<V...>> : std::true_type {};

template <class T>
struct IsTuple : std::false_type {};
template <class... V>
struct IsTuple<std::tuple<V...>> : std::true_type {};
template <class A, class B>
struct IsTuple<std::pair<A, B>> : std::true_type {};

template <class T>
concept Text = std::is_same_v<T, char> || std::is_same_v<T, std::filesystem::path> ||
               std::is_convertible_v<const T&, std::string_view>;

template <class T>
concept Record = requires(const T& v) { LogFields(v); };

template <class T>
concept Streamable = requires(std::ostream& os, const T& v) { os << v; };

template <class T>
inline constexpr bool kUnsupported = false;

template <class T>
void AppendValue(std::string& out, const T& v);

template <class Tuple>
void AppendFields(std::string& out, const Tuple& t) {
  out += '{';
  std::apply(
      [&out](const auto&... f) {
        bool first = true;
        ((out += first ? "" : " ", AppendValue(out, f), first = false), ...);
      },
      t);
  out += '}';
}

template <class T>
void AppendValue(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, char>) {
    out += v;
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    out += v.native();
  } else if constexpr (std::is_pointer_v<T> && Text<T>) {
    out += v ? std::string_view(v) : std::string_view("<nil>");
  } else if constexpr (Text<T>) {
    out += std::string_view(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    fmt::format_to(std::back_inserter(out), "{}", +v);  // + prints 8-bit integers as numbers
  } else if constexpr (std::is_floating_point_v<T>) {
    fmt::format_to(std::back_inserter(out), "{}", v);
  } else if constexpr (std::is_enum_v<T>) {
    AppendValue(out, static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_base_of_v<Redacted, T>) {
    out += "***";
  } else if constexpr (std::is_base_of_v<Error, T>) {
    out += v.text;
  } else if constexpr (std::is_base_of_v<std::exception, T>) {
    out += v.what();
  } else if constexpr (std::is_same_v<T, std::error_code>) {
    out += v.message();
  } else if constexpr (IsVariant<T>::value) {
    std::visit([&out](const auto& held) { AppendValue(out, held); }, v);
  } else if constexpr (Record<T>) {
    AppendFields(out, LogFields(v));
  } else if constexpr (IsTuple<T>::value) {
    AppendFields(out, v);
  } else if constexpr (std::ranges::input_range<const T>) {
    out += '[';
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ' ';
      AppendValue(out, e);
      first = false;
    }
    out += ']';
  } else if constexpr (fmt::is_formattable<T>::value) {
    fmt::format_to(std::back_inserter(out), "{}", v);
  } else if constexpr (Streamable<T>) {
    std::ostringstream os;
    os << v;
    out += os.str();
  } else {
    static_assert(kUnsupported<T>, "no log text for this type: give it a LogFields function");
  }
}

// Whether an operand counts as a text for the blank rule; a variant counts by what it holds.
template <class T>
bool IsTextOperand(const T& v) {
  if constexpr (IsVariant<T>::value) {
    return std::visit([](const auto& held) { return IsTextOperand(held); }, v);
  } else {
    return Text<T>;
  }
}

template <class T>
void AppendOperand(std::string& out, const T& v, bool& first, bool& prev_text) {
  const bool text = IsTextOperand(v);
  if (!first && !text && !prev_text) out += ' ';
  if constexpr (Text<T> && !std::is_same_v<T, char> && !std::is_pointer_v<T> &&
                !std::is_same_v<T, std::filesystem::path>) {
    detail::AppendBounded(out, std::string_view(v), kMaxOperandBytes);  // no copy of a long text
  } else {
    const std::size_t start = out.size();
    AppendValue(out, v);
    detail::BoundTail(out, start, kMaxOperandBytes);
  }
  prev_text = text;
  first = false;
}

}  // namespace join_detail

template <class... A>
std::string Join(const A&... operands) {
  std::string out;
  [[maybe_unused]] bool first = true;
  [[maybe_unused]] bool prev_text = false;
  (join_detail::AppendOperand(out, operands, first, prev_text), ...);
  return out;
}

}  // namespace quorvel::log
