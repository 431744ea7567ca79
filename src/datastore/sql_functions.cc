#include "datastore/sql_functions.h"

#include <array>
#include <string>

namespace quorvel::datastore {
namespace {

unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

void ContainsAsciiNoCaseSql(sqlite3_context* ctx, int, sqlite3_value** args) {
  const int type = sqlite3_value_type(args[0]);
  if (type == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  static const bool blobs_never_match = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0;
  if (type == SQLITE_BLOB && blobs_never_match) return sqlite3_result_int(ctx, 0);
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
  const int text_bytes = sqlite3_value_bytes(args[0]);
  const auto* term = reinterpret_cast<const char*>(sqlite3_value_text(args[1]));
  const int term_bytes = sqlite3_value_bytes(args[1]);
  if (text == nullptr || term == nullptr) return sqlite3_result_error_nomem(ctx);
  // Up to the first NUL, as LIKE reads both.
  const std::string_view whole_text(text, text_bytes);
  const std::string_view whole_term(term, term_bytes);
  sqlite3_result_int(ctx, ContainsAsciiNoCase(whole_text.substr(0, whole_text.find('\0')),
                                              whole_term.substr(0, whole_term.find('\0')))
                              ? 1
                              : 0);
}

}  // namespace

bool ContainsAsciiNoCase(std::string_view text, std::string_view term) {
  const std::size_t n = term.size();
  if (n == 0) return true;
  if (text.size() < n) return false;
  // Boyer-Moore-Horspool over folded bytes: the byte under the term's end says how far the
  // term can move on.
  std::string folded(n, '\0');
  for (std::size_t i = 0; i < n; ++i) folded[i] = static_cast<char>(FoldAscii(static_cast<unsigned char>(term[i])));
  std::array<std::size_t, 256> shift;
  shift.fill(n);
  for (std::size_t i = 0; i + 1 < n; ++i) shift[static_cast<unsigned char>(folded[i])] = n - 1 - i;
  const auto last = static_cast<unsigned char>(folded[n - 1]);
  for (std::size_t at = 0; at + n <= text.size();) {
    const unsigned char end = FoldAscii(static_cast<unsigned char>(text[at + n - 1]));
    if (end == last) {
      std::size_t i = 0;
      while (i + 1 < n && FoldAscii(static_cast<unsigned char>(text[at + i])) == static_cast<unsigned char>(folded[i]))
        ++i;
      if (i + 1 == n) return true;
    }
    at += shift[end];
  }
  return false;
}

Expected<void> AddSqlFunctions(sqlite3* db) {
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  if (sqlite3_create_function_v2(db, "contains_ascii_nocase", 2, kFlags, nullptr, ContainsAsciiNoCaseSql, nullptr,
                                 nullptr, nullptr) != SQLITE_OK)
    return tl::unexpected(Error(sqlite3_errmsg(db)));
  return {};
}

}  // namespace quorvel::datastore
