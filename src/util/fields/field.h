#pragma once
// The one field table of a record: each field's name, JSON key, column and member, in order.
//
// A record declares its table as a static member function:
//
//   struct Config {
//     std::string ConfigName;
//     std::string ConfigValue;
//     static constexpr auto Fields() {
//       return std::tuple{fields::Make("ConfigName", "config_name", &Config::ConfigName),
//                         fields::Make("ConfigValue", "config_value", &Config::ConfigValue)};
//     }
//   };
//
// JSON encoding and decoding (util/fields/json.h) and the reading of query rows
// (util/fields/columns.h) both go through this table.
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "util/fields/column_name.h"

namespace quorvel::fields {

template <typename Record, typename Member>
struct Field {
  using RecordType = Record;
  using MemberType = Member;

  std::string_view name;      // the field's name, e.g. "FullPath"
  std::string_view json_key;  // its JSON key
  Member Record::*member;
  std::string_view column;    // explicit column name; empty: ColumnNameOf(name)

  std::string Column() const { return column.empty() ? ColumnNameOf(name) : std::string(column); }
};

template <typename Record, typename Member>
constexpr Field<Record, Member> Make(std::string_view name, std::string_view json_key,
                                     Member Record::*member, std::string_view column = {}) {
  return Field<Record, Member>{name, json_key, member, column};
}

// A record that declares a field table.
template <typename T>
concept Described = requires { T::Fields(); };

template <Described R>
constexpr std::size_t FieldCount() {
  return std::tuple_size_v<decltype(R::Fields())>;
}

// Calls fn(field) for every field of R, in declaration order.
template <Described R, typename Fn>
void ForEachField(Fn&& fn) {
  std::apply([&](const auto&... f) { (fn(f), ...); }, R::Fields());
}

// Calls fn(field) for the field at position index (nothing when out of range).
template <Described R, typename Fn>
void VisitField(std::size_t index, Fn&& fn) {
  std::size_t i = 0;
  ForEachField<R>([&](const auto& f) {
    if (i++ == index) fn(f);
  });
}

}  // namespace quorvel::fields
