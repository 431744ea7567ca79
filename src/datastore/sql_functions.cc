/*
 * Registers the SQL function like_contains on a connection and answers its calls. A call first
 * settles NULL and BLOB arguments, then searches the text with a LikeContains built from the term.
 * That matcher is handed to SQLite after the first call, and later calls of the same statement get
 * it back instead of building another.
 */
#include "datastore/sql_functions.h"

#include <memory>
#include <string_view>

#include "datastore/like_contains.h"

namespace quorvel::datastore {
namespace {

constexpr int kTermArg = 1;

void LikeContainsSql(sqlite3_context* ctx, int, sqlite3_value** args) {
  // Read before sqlite3_value_text, since that call may convert the value and with it the type
  // reported.
  const int type = sqlite3_value_type(args[0]);
  if (type == SQLITE_NULL || sqlite3_value_type(args[kTermArg]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  static const bool blobs_never_match = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0;
  if (type == SQLITE_BLOB && blobs_never_match) return sqlite3_result_int(ctx, 0);
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
  // Asked for after the text, so that it counts the bytes of the UTF-8 form just produced.
  const int text_bytes = sqlite3_value_bytes(args[0]);
  if (text == nullptr) return sqlite3_result_error_nomem(ctx);

  // The term is the same for every row of a statement: prepared once, kept by SQLite.
  const auto* prepared = static_cast<const LikeContains*>(sqlite3_get_auxdata(ctx, kTermArg));
  std::unique_ptr<LikeContains> fresh;
  if (prepared == nullptr) {
    const auto* term = reinterpret_cast<const char*>(sqlite3_value_text(args[kTermArg]));
    const int term_bytes = sqlite3_value_bytes(args[kTermArg]);
    if (term == nullptr) return sqlite3_result_error_nomem(ctx);
    // An exception must not unwind through SQLite's C frames, so it becomes an error result.
    try {
      fresh = std::make_unique<LikeContains>(std::string_view(term, static_cast<std::size_t>(term_bytes)));
    } catch (...) {
      return sqlite3_result_error_nomem(ctx);
    }
    prepared = fresh.get();
  }
  sqlite3_result_int(ctx, prepared->In(text, static_cast<std::size_t>(text_bytes)) ? 1 : 0);
  // Last: SQLite may free the data at once.
  if (fresh)
    sqlite3_set_auxdata(ctx, kTermArg, fresh.release(), [](void* p) { delete static_cast<LikeContains*>(p); });
}

}  // namespace

Expected<void> AddSqlFunctions(sqlite3* db) {
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  if (sqlite3_create_function_v2(db, "like_contains", 2, kFlags, nullptr, LikeContainsSql, nullptr, nullptr,
                                 nullptr) != SQLITE_OK)
    return tl::unexpected(Error(sqlite3_errmsg(db)));
  return {};
}

}  // namespace quorvel::datastore
