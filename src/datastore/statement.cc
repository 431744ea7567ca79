/*
 * Wraps one prepared SQLite statement and the reading of its text columns. A statement is prepared
 * once and can run many times: Bind attaches the parameters, Run steps to the end, and Reset makes
 * it ready for the next Bind. Parameter text is not copied, so it must stay alive and unchanged
 * from Bind until that Reset.
 */
#include "datastore/statement.h"

#include <fmt/format.h>

namespace quorvel::datastore {

Expected<Statement> Statement::Prepare(sqlite3* db, const std::string& sql, bool persistent) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  unsigned flags = persistent ? SQLITE_PREPARE_PERSISTENT : 0;
  if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), flags, &stmt, &tail) != SQLITE_OK)
    return Fail(sqlite3_errmsg(db));
  // Owns the handle from here on, so the failing returns below finalize it.
  Statement out(stmt);
  if (stmt == nullptr) return Fail("no statement in the SQL text");
  // The rest of the text is compiled to see whether it holds code: "select 1; -- note" passes,
  // since a comment yields no statement, while "select 1; select 2" is refused.
  if (tail != nullptr && *tail != '\0') {
    sqlite3_stmt* next = nullptr;
    int rc = sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
    sqlite3_finalize(next);
    if (rc != SQLITE_OK) return Fail(sqlite3_errmsg(db));
    if (next != nullptr) return Fail("more than one statement in one SQL text");
  }
  return out;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Expected<void> Statement::Bind(const std::vector<Param>& params) {
  int expected = sqlite3_bind_parameter_count(stmt_);
  // SQLite would run with NULL for a parameter left unbound, so a wrong count is refused here.
  if (static_cast<std::size_t>(expected) != params.size())
    return Fail(fmt::format("expected {} arguments, got {}", expected, params.size()));
  for (std::size_t i = 0; i < params.size(); ++i) {
    int pos = static_cast<int>(i) + 1;
    int rc = std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>)
            return sqlite3_bind_text64(stmt_, pos, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
          else
            return sqlite3_bind_int64(stmt_, pos, v);
        },
        params[i]);
    if (rc != SQLITE_OK) {
      // Copied before the next SQLite call, which may overwrite the message. Clearing then drops
      // the pointers already bound.
      std::string text = sqlite3_errmsg(sqlite3_db_handle(stmt_));
      sqlite3_clear_bindings(stmt_);
      return Fail(text);
    }
  }
  return {};
}

Expected<void> Statement::Run() {
  for (;;) {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return Failure();
  }
  Reset();
  return {};
}

std::vector<std::string> Statement::ColumnNames() const {
  int n = sqlite3_column_count(stmt_);
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(stmt_, i);
    names.emplace_back(name ? name : "");
  }
  return names;
}

Expected<void> Statement::Failure() {
  // Taken before Reset, which may change the connection's message.
  std::string text = sqlite3_errmsg(sqlite3_db_handle(stmt_));
  Reset();
  return Fail(std::move(text));
}

// A statement left mid-way would keep its read snapshot open and block WAL checkpoints.
void Statement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::string RowReader::Text(int col) const {
  // The text is fetched before its byte count, so the count fits the UTF-8 form. NULL reads as an
  // empty string, and zero bytes inside the text are kept.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (text == nullptr) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

}  // namespace quorvel::datastore
