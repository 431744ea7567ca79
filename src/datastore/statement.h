#pragma once
// A prepared statement on our own thin RAII over the sqlite3 C API.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "datastore/common_sql.h"
#include "util/base/error.h"
#include "util/fields/columns.h"

namespace quorvel::datastore {

class Statement {
 public:
  // Compiles exactly one statement; text after it (other than blanks and comments) is refused,
  // so that no part of a caller's SQL is silently skipped.
  static Expected<Statement> Prepare(sqlite3* db, const std::string& sql, bool persistent);

  Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  sqlite3_stmt* get() const { return stmt_; }

  // Binds the parameters in order; their number must match the placeholders. Texts are bound
  // without a copy, so params must outlive the run (Run and ForEachRow reset the statement).
  Expected<void> Bind(const std::vector<Param>& params);

  // Steps to the end, skipping any result rows; then resets the statement.
  Expected<void> Run();

  // Calls on_row for each result row; then resets the statement.
  template <typename OnRow>
  Expected<void> ForEachRow(OnRow&& on_row);

  std::vector<std::string> ColumnNames() const;

 private:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Expected<void> Failure();  // the connection's error text, after resetting
  void Reset();

  sqlite3_stmt* stmt_ = nullptr;
};

// The current row of a statement, with SQLite's own conversions between types.
class RowReader final : public fields::ColumnSource {
 public:
  explicit RowReader(sqlite3_stmt* stmt) : stmt_(stmt) {}
  std::int64_t Int64(int col) const override { return sqlite3_column_int64(stmt_, col); }
  double Double(int col) const override { return sqlite3_column_double(stmt_, col); }
  std::string Text(int col) const override;

 private:
  sqlite3_stmt* stmt_;
};

template <typename OnRow>
Expected<void> Statement::ForEachRow(OnRow&& on_row) {
  RowReader row(stmt_);
  try {
    for (;;) {
      int rc = sqlite3_step(stmt_);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return Failure();
      on_row(static_cast<const fields::ColumnSource&>(row));
    }
  } catch (...) {
    Reset();
    throw;
  }
  Reset();
  return {};
}

}  // namespace quorvel::datastore
