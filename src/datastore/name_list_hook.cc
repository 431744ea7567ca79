// How the writer connection tells the name list of t_file's changes: SQLite's pre-update hook
// sees every insert, update and delete of a row (upserts, REPLACE and whole-table deletes
// included) with the row's old and new values, before the change is made.
// The system's SQLite is built with the hook; its header declares it only when asked.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <cstring>

#include "datastore/name_list.h"

namespace quorvel::datastore {
namespace {

// A text column's value, valid while the hook runs; none for NULL and other types (LIKE never
// matches a blob here, and such rows are candidates anyway).
std::optional<std::string_view> TextOf(sqlite3* db, bool fresh, int column) {
  sqlite3_value* value = nullptr;
  const int rc = fresh ? sqlite3_preupdate_new(db, column, &value) : sqlite3_preupdate_old(db, column, &value);
  if (rc != SQLITE_OK || value == nullptr || sqlite3_value_type(value) != SQLITE_TEXT) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return std::string_view(bytes, static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

std::optional<std::string> Copy(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

}  // namespace

Expected<void> NameList::Watch(sqlite3* writer) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(writer, "select cid, name from pragma_table_info('t_file')", -1, &stmt, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(stmt);
    GiveUp();
    return Fail(std::string("name list: ") + sqlite3_errmsg(writer));
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    if (name == nullptr) continue;
    if (std::strcmp(name, "id") == 0) id_column_ = sqlite3_column_int(stmt, 0);
    if (std::strcmp(name, "file_name") == 0) name_column_ = sqlite3_column_int(stmt, 0);
  }
  sqlite3_finalize(stmt);
  if (id_column_ < 0 || name_column_ < 0) {
    GiveUp();
    return Fail("name list: t_file has no id or file_name");
  }
  return {};
}

void NameList::OnPreUpdate(void* self, sqlite3* db, int op, const char* db_name, const char* table,
                          sqlite3_int64 old_rowid, sqlite3_int64 new_rowid) {
  auto* list = static_cast<NameList*>(self);
  if (std::strcmp(db_name, "main") != 0 || std::strcmp(table, "t_file") != 0) return;
  const bool autocommit = sqlite3_get_autocommit(db) != 0;
  try {
    if (op == SQLITE_DELETE) {
      list->Record(Change{true, old_rowid, std::nullopt, std::nullopt}, autocommit);
      return;
    }
    auto name = TextOf(db, true, list->name_column_);
    auto id = TextOf(db, true, list->id_column_);
    if (op == SQLITE_UPDATE) {
      // Most updates (content status, digests, times) leave the name and the id alone.
      if (old_rowid == new_rowid && name == TextOf(db, false, list->name_column_) &&
          id == TextOf(db, false, list->id_column_))
        return;
      if (old_rowid != new_rowid) list->Record(Change{true, old_rowid, std::nullopt, std::nullopt}, autocommit);
    }
    list->Record(Change{false, new_rowid, Copy(name), Copy(id)}, autocommit);
  } catch (...) {
    // No exception may cross SQLite: a change the list cannot hold ends the list.
    list->GiveUp();
  }
}

}  // namespace quorvel::datastore
