#pragma once
// SQL functions of our own, added to every connection.
//
// like_contains(text, term): what `text LIKE '%' || escaped term || '%' ESCAPE '\'` gives
// (LikeContains, like_contains.h), for every text and term: NULL when either is NULL, 0 for a
// BLOB when SQLite's LIKE never matches BLOBs (as its build says). The term is prepared once
// per statement. Unlike LIKE it raises no error for a long term: callers cap the term.
#include <sqlite3.h>

#include "util/base/error.h"

namespace quorvel::datastore {

Expected<void> AddSqlFunctions(sqlite3* db);

}  // namespace quorvel::datastore
