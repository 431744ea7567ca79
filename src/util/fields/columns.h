#pragma once
// Reading query rows into records: result columns are matched to fields by column name.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/fields/field.h"

namespace quorvel::fields {

// One result row of a query, with the database's own conversions between integers, reals and
// texts (a NULL reads as 0 or the empty text).
class ColumnSource {
 public:
  virtual ~ColumnSource() = default;
  virtual std::int64_t Int64(int col) const = 0;
  virtual double Double(int col) const = 0;
  virtual std::string Text(int col) const = 0;
};

// Whether a member of this type can be filled from a column. Other member types (lists,
// nested records) never take a column value.
template <typename M>
inline constexpr bool kColumnType =
    std::is_same_v<M, std::string> || std::is_arithmetic_v<M>;

template <typename M>
void AssignColumn(M& out, const ColumnSource& row, int col) {
  if constexpr (std::is_same_v<M, std::string>) {
    out = row.Text(col);
  } else if constexpr (std::is_same_v<M, bool>) {
    out = row.Int64(col) != 0;
  } else if constexpr (std::is_integral_v<M>) {
    out = static_cast<M>(row.Int64(col));
  } else if constexpr (std::is_floating_point_v<M>) {
    out = static_cast<M>(row.Double(col));
  }
}

// The mapping of one query's result columns onto the fields of R, made once per query.
// Columns without a field are ignored; fields without a column keep their value. A column
// fills the first field that claims its name.
template <Described R>
class ColumnBinding {
 public:
  explicit ColumnBinding(const std::vector<std::string>& column_names) {
    for (std::size_t col = 0; col < column_names.size(); ++col) {
      std::size_t index = 0;
      bool bound = false;
      ForEachField<R>([&](const auto& f) {
        using M = typename std::decay_t<decltype(f)>::MemberType;
        if (!bound && kColumnType<M> && f.Column() == column_names[col]) {
          bindings_.push_back({static_cast<int>(col), SetterAt(index)});
          bound = true;
        }
        ++index;
      });
    }
  }

  void Fill(R& record, const ColumnSource& row) const {
    for (const auto& b : bindings_) b.set(record, row, b.column);
  }

 private:
  using Setter = void (*)(R&, const ColumnSource&, int);

  template <std::size_t I>
  static void SetField(R& record, const ColumnSource& row, int col) {
    constexpr auto f = std::get<I>(R::Fields());
    using M = typename std::remove_const_t<decltype(f)>::MemberType;
    if constexpr (kColumnType<M>) AssignColumn(record.*(f.member), row, col);
  }

  template <std::size_t... I>
  static constexpr std::array<Setter, sizeof...(I)> MakeSetters(std::index_sequence<I...>) {
    return {&SetField<I>...};
  }

  static Setter SetterAt(std::size_t index) {
    static constexpr auto kSetters = MakeSetters(std::make_index_sequence<FieldCount<R>()>{});
    return kSetters[index];
  }

  struct Binding {
    int column;
    Setter set;
  };
  std::vector<Binding> bindings_;
};

}  // namespace quorvel::fields
