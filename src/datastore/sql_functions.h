#pragma once
// SQL functions of our own, added to every connection.
//
// contains_ascii_nocase(text, term): 1 when term occurs in text ignoring the case of ASCII
// letters, else 0; NULL when text is NULL. The text counts up to its first NUL, and a BLOB
// holds nothing when SQLite's LIKE never matches BLOBs (as its build says). For a term of
// ASCII characters other than NUL this is what `text LIKE '%' || escaped term || '%' ESCAPE '\'`
// gives: LIKE reads an ASCII byte as a character of its own wherever it stands, folds ASCII
// letters only, and stops at a NUL. A term with other bytes is outside the function's promise.
#include <sqlite3.h>

#include <string_view>

#include "util/base/error.h"

namespace quorvel::datastore {

Expected<void> AddSqlFunctions(sqlite3* db);

// The function's test, in C++ (also for tests).
bool ContainsAsciiNoCase(std::string_view text, std::string_view term);

}  // namespace quorvel::datastore
