#include "datastore/upgrades.h"

#include <fmt/format.h>

namespace quorvel::datastore {
namespace {

// Each as in schema.sql, with "if not exists".
constexpr const char* kSteps[] = {
    "CREATE INDEX IF NOT EXISTS t_file_newest ON t_file(modify_time, internal_id, file_name, id)",
};

// The trigram index of names and paths, its triggers and its fill, as in schema.sql: one
// transaction, so a fill cut short leaves no table behind and is made whole at the next opening.
constexpr const char* kTrigramIndex =
    "BEGIN IMMEDIATE;"
    "CREATE VIRTUAL TABLE t_file_tri USING fts5(file_name, id, content='t_file', content_rowid='internal_id', "
    "tokenize='trigram', columnsize=0);"
    "CREATE TRIGGER t_file_tri_ai AFTER INSERT ON t_file BEGIN "
    "INSERT INTO t_file_tri(rowid, file_name, id) VALUES (new.internal_id, new.file_name, new.id); END;"
    "CREATE TRIGGER t_file_tri_ad AFTER DELETE ON t_file BEGIN "
    "INSERT INTO t_file_tri(t_file_tri, rowid, file_name, id) VALUES ('delete', old.internal_id, old.file_name, "
    "old.id); END;"
    "CREATE TRIGGER t_file_tri_au AFTER UPDATE OF internal_id, file_name, id ON t_file BEGIN "
    "INSERT INTO t_file_tri(t_file_tri, rowid, file_name, id) VALUES ('delete', old.internal_id, old.file_name, "
    "old.id); "
    "INSERT INTO t_file_tri(rowid, file_name, id) VALUES (new.internal_id, new.file_name, new.id); END;"
    "INSERT INTO t_file_tri(t_file_tri) VALUES ('rebuild');"
    "COMMIT;";

Expected<bool> HasTable(Connection& writer, const char* name) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(writer.db(), "select 1 from sqlite_master where name = ?", -1, &stmt, nullptr) != SQLITE_OK)
    return Fail(sqlite3_errmsg(writer.db()));
  sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
  const int rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(sqlite3_errmsg(writer.db()));
  return rc == SQLITE_ROW;
}

}  // namespace

Expected<void> UpgradeStore(Connection& writer) {
  for (const char* step : kSteps) {
    if (auto ran = writer.Exec(step); !ran) return Fail(fmt::format("{}: {}", step, ran.error().text));
  }
  auto has_trigrams = HasTable(writer, "t_file_tri");
  if (!has_trigrams) return Fail(fmt::format("t_file_tri: {}", has_trigrams.error().text));
  if (!*has_trigrams) {
    if (auto ran = writer.Exec(kTrigramIndex); !ran) {
      if (writer.InTransaction()) (void)writer.Exec("ROLLBACK");
      return Fail(fmt::format("t_file_tri: {}", ran.error().text));
    }
  }
  return {};
}

}  // namespace quorvel::datastore
