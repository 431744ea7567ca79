#include "datastore/connection.h"

#include <fmt/format.h>

#include "datastore/sql_functions.h"

namespace quorvel::datastore {
namespace {

// The pragmas run on every connection whose results and failures are ignored.
constexpr const char* kIgnoredPragmas[] = {
    "PRAGMA temp_store = 2",
    "PRAGMA synchronous = 1",
    "PRAGMA count_changes = 0",
    "PRAGMA optimize;",
    "pragma wal_checkpoint(truncate);",
    "pragma mmap_size = 30000000000;",
};

// The truncating checkpoint waits (busy handler) for every writer and reader; optimize may
// write statistics.
bool NeedsWriteLock(std::string_view pragma) {
  return pragma == "PRAGMA optimize;" || pragma == "pragma wal_checkpoint(truncate);";
}

std::string ErrorOf(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// SQLite counts every allocation of every connection under one process-wide mutex unless told
// not to; the walk's readers and the stores' writers then queue on it. Nothing of ours reads
// those counts (no heap limit is set). It can only be changed before SQLite initialises itself,
// so it is done once, before the first connection (later it is refused, harmlessly).
void StopMemoryCounting() {
  static const bool once = [] {
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)once;
}

Expected<sqlite3*> OpenFile(const std::string& path) {
  StopMemoryCounting();
  sqlite3* db = nullptr;
  // A plain path (never a URI), read-write, never created here, serialized threading mode.
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = ErrorOf(db);
    sqlite3_close_v2(db);
    return Fail(fmt::format("open {}: {}", path, text));
  }
  return db;
}

// Loads the extension by absolute path: dlopen does not search the program folder. A null
// entry point lets SQLite try sqlite3_extension_init, then sqlite3_simple_init. Loading is
// enabled for the C call only, and only while it runs.
Expected<void> LoadExtension(sqlite3* db, const std::string& path, const std::string& so) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
  char* err = nullptr;
  int rc = sqlite3_load_extension(db, so.c_str(), nullptr, &err);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = err ? err : ErrorOf(db);
    sqlite3_free(err);
    return Fail(fmt::format("{}: load extension {}: {}", path, so, text));
  }
  return {};
}

}  // namespace

ConnectionSetup SetupForProgramFolder(const std::string& bin_folder) {
  return ConnectionSetup{bin_folder + "/simple.so", bin_folder + "/dict"};
}

Expected<std::unique_ptr<Connection>> Connection::Open(const std::string& path, const ConnectionSetup& setup,
                                                       Role role) {
  auto db = OpenFile(path);
  if (!db) return tl::unexpected(db.error());
  std::unique_ptr<Connection> conn(new Connection(*db));
  auto step = [&](std::string_view name, const char* sql) -> Expected<void> {
    if (auto r = conn->Exec(sql); !r) return Fail(fmt::format("{}: {}: {}", path, name, r.error().text));
    return {};
  };

  if (sqlite3_busy_timeout(conn->db_, 5000) != SQLITE_OK)
    return Fail(fmt::format("{}: busy timeout: {}", path, ErrorOf(conn->db_)));
  if (auto r = step("journal_mode", "PRAGMA journal_mode = WAL"); !r) return tl::unexpected(r.error());
  if (auto r = step("locking_mode", "PRAGMA locking_mode = NORMAL"); !r) return tl::unexpected(r.error());
  if (auto r = step("synchronous", "PRAGMA synchronous = NORMAL"); !r) return tl::unexpected(r.error());
  if (auto loaded = LoadExtension(conn->db_, path, setup.extension_path); !loaded)
    return tl::unexpected(loaded.error());
  if (auto added = AddSqlFunctions(conn->db_); !added)
    return Fail(fmt::format("{}: functions: {}", path, added.error().text));
  for (const char* pragma : kIgnoredPragmas) {
    if (role == Role::kReader && NeedsWriteLock(pragma)) continue;
    (void)conn->Exec(pragma);
  }
  if (role == Role::kReader) {
    if (auto r = step("query_only", "PRAGMA query_only = 1"); !r) return tl::unexpected(r.error());
  }

  auto dict = Statement::Prepare(conn->db_, "select jieba_dict(?)", false);
  if (!dict) return Fail(fmt::format("{}: jieba_dict: {}", path, dict.error().text));
  std::vector<Param> folder{Param(setup.dict_folder)};
  auto ran = dict->Bind(folder).and_then([&] { return dict->Run(); });
  if (!ran) return Fail(fmt::format("{}: jieba_dict {}: {}", path, setup.dict_folder, ran.error().text));
  return conn;
}

Expected<std::unique_ptr<Connection>> Connection::OpenForSchema(const std::string& path,
                                                                const ConnectionSetup& setup) {
  auto db = OpenFile(path);
  if (!db) return tl::unexpected(db.error());
  std::unique_ptr<Connection> conn(new Connection(*db));
  if (auto loaded = LoadExtension(conn->db_, path, setup.extension_path); !loaded)
    return tl::unexpected(loaded.error());
  return conn;
}

Connection::~Connection() {
  by_sql_.clear();
  lru_.clear();  // statements are finalized before the connection closes
  sqlite3_close_v2(db_);
}

Expected<void> Connection::Exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string text = err ? err : ErrorOf(db_);
    sqlite3_free(err);
    return Fail(std::move(text));
  }
  return {};
}

Expected<Statement*> Connection::Cached(const std::string& sql) {
  if (auto it = by_sql_.find(sql); it != by_sql_.end()) {
    lru_.splice(lru_.begin(), lru_, it->second);
    return &it->second->second;
  }
  auto stmt = Statement::Prepare(db_, sql, true);
  if (!stmt) return tl::unexpected(stmt.error());
  if (lru_.size() >= kCacheSize) {
    by_sql_.erase(lru_.back().first);
    lru_.pop_back();
  }
  lru_.emplace_front(sql, std::move(*stmt));
  by_sql_[sql] = lru_.begin();
  return &lru_.front().second;
}

}  // namespace quorvel::datastore
