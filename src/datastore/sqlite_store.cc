// The system's SQLite is built with the pre-update hook; its header declares it only when asked.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "datastore/sqlite_store.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "datastore/messages.h"
#include "datastore/upgrades.h"
#include "util/log/log.h"

namespace quorvel::datastore {
namespace {

// Statements on the configuration table may carry secrets in their parameters.
bool OnConfigTable(const std::string& sql) {
  // Only the statement's characters are lowered, so this name must stay lower case. A match
  // anywhere counts: T_CONFIG matches, and so would t_config_old, which errs towards hiding
  // parameters.
  static constexpr std::string_view kTable = "t_config";
  auto it = std::search(sql.begin(), sql.end(), kTable.begin(), kTable.end(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  return it != sql.end();
}

const std::vector<Param> kNoParams;

}  // namespace

// The writer is opened and upgraded before the first reader, so readers meet the upgraded schema.
// On an early return conn_lock, declared after s, lets go of its mutex before the store that holds
// it is destroyed.
Expected<std::unique_ptr<SqliteStore>> SqliteStore::Open(std::string index_file_path, ConnectionSetup setup,
                                                         Options options) {
  std::unique_ptr<SqliteStore> s(new SqliteStore(std::move(index_file_path), std::move(setup), options));
  std::lock_guard conn_lock(s->conn_mu_);
  auto conn = s->Acquire();
  if (!conn) return tl::unexpected(conn.error());
  if (auto upgraded = UpgradeStore(**conn); !upgraded)
    return Fail(s->indexFilePath + ": " + upgraded.error().text);
  s->Release();
  auto reader = s->readers_.Take();
  if (!reader) return tl::unexpected(reader.error());
  // LoadNames needs conn_mu_, so the thread waits until this function returns. It may keep the raw
  // pointer: loader_ is the last member, so its destructor joins the thread before the other
  // members go.
  s->loader_ = std::jthread([store = s.get()] { store->LoadNames(); });
  return s;
}

// Runs on loader_. The two loads are separate: when one reports an error, the other is still tried
// and kept. Exceptions are caught here because one that left the thread's function would end the
// process.
void SqliteStore::LoadNames() {
  std::lock_guard write_lock(l);
  std::lock_guard conn_lock(conn_mu_);
  try {
    auto conn = Acquire();
    auto loaded = conn ? names_.Load(**conn) : Expected<void>(tl::unexpected(conn.error()));
    // Without the ids a substring search looks up every row's text, as without the set.
    auto texts = conn ? texts_.Load(**conn) : Expected<void>(tl::unexpected(conn.error()));
    Release();
    // Searches then test every row with SQL, as they would without the list.
    if (!loaded) LOGE(msg::kNameListError, indexFilePath, Error(loaded.error().text));
    if (!texts) LOGE(msg::kNameListError, indexFilePath, Error(texts.error().text));
  } catch (const std::exception& e) {
    LOGE(msg::kNameListError, indexFilePath, Error(e.what()));
  }
}

SqliteStore::NameRead::~NameRead() {
  // A moved-from NameRead owns no transaction. Otherwise lease_ is destroyed after this body, so
  // the transaction is ended before the reader goes back to the pool.
  if (store_ == nullptr) return;
  // A reader given back inside its transaction would show every later query this old snapshot.
  if (!lease_->Exec("COMMIT") && lease_->InTransaction()) (void)lease_->Exec("ROLLBACK");
}

// Pairs the list's answer with a snapshot of the same state: note the generation, ask the list,
// open the snapshot, then check that the generation still holds. If a commit begins in between,
// the check fails and the caller gets none; the destructor of read then ends the transaction.
std::optional<SqliteStore::NameRead> SqliteStore::ReadNameCandidates(const NameList::Query& query) {
  const auto generation = names_.SteadyGeneration();
  if (!generation) return std::nullopt;
  auto rowids = names_.Candidates(query);
  if (!rowids) return std::nullopt;
  auto lease = readers_.Take();
  if (!lease) return std::nullopt;
  // The transaction's snapshot is taken by its first read; no commit may have begun since the
  // list was steady, or the snapshot could hold rows the list did not show.
  if (!(**lease).Exec("BEGIN")) return std::nullopt;
  NameRead read(*this, std::move(*lease), std::move(*rowids));
  if (!read.lease_->Exec("select 1 from t_file limit 1") || !names_.StillAt(*generation)) return std::nullopt;
  return read;
}

// Age is checked only here, at the start of a use, so a write keeps its connection to the end.
// With the 30-day limits, a connection opened 31 days ago is replaced even if it was used a minute
// ago. A failed open leaves store null, and the next call tries again.
Expected<Connection*> SqliteStore::Acquire() {
  const auto now = options_.clock->Now();
  if (store && (now - opened_at_ >= kMaxLifetime || now - last_used_ >= kMaxIdle)) store.reset();
  if (!store) {
    auto conn = Connection::Open(indexFilePath, setup_);
    if (!conn) return tl::unexpected(conn.error());
    store = std::move(*conn);
    opened_at_ = now;
    // Without it the list gives up, and searches test every row with SQL.
    if (auto watched = names_.Watch(store->db()); !watched)
      LOGE(msg::kNameListError, indexFilePath, Error(watched.error().text));
    // SQLite keeps one pre-update hook per connection, so this one serves both the names and the
    // texts, and has to be set again on each reopened connection.
    sqlite3_preupdate_hook(store->db(), &SqliteStore::OnWriterChange, this);
  }
  return store.get();
}

void SqliteStore::OnWriterChange(void* self, sqlite3* db, int op, const char* db_name, const char* table,
                                 sqlite3_int64 old_rowid, sqlite3_int64 new_rowid) {
  auto* store = static_cast<SqliteStore*>(self);
  NameList::OnPreUpdate(&store->names_, db, op, db_name, table, old_rowid, new_rowid);
  if (std::strcmp(db_name, "main") == 0) store->texts_.OnChange(db, op, table, old_rowid, new_rowid);
}

void SqliteStore::TextsAfter(Connection& conn, bool ran) {
  using Outcome = TextIds::Outcome;
  // The connection's state comes first: a statement that succeeded inside an open transaction has
  // committed nothing yet. After a successful COMMIT the outcome is kCommitted; after a rollback
  // ran is false, which gives kRolledBack.
  texts_.AfterTransaction(conn.InTransaction() ? Outcome::kStillOpen
                                               : (ran ? Outcome::kCommitted : Outcome::kRolledBack));
}

void SqliteStore::Release() { last_used_ = options_.clock->Now(); }

Expected<void> SqliteStore::Run(Connection& conn, const std::string& sql, const std::vector<Param>& params) {
  const auto started = options_.clock->Now();
  auto ran = conn.Cached(sql).and_then([&](Statement* stmt) {
    return stmt->Bind(params).and_then([&] { return stmt->Run(); });
  });
  const auto ended = options_.clock->Now();
  report_.Finished(sql, ran ? std::string_view() : std::string_view(ran.error().text), ended, ended - started);
  return ran;
}

void SqliteStore::RollbackIfOpen(Connection& conn) {
  // SQLite ends the transaction by itself after some errors, such as a full disk, and a ROLLBACK
  // would then fail. The names and the texts are told in either case.
  if (conn.InTransaction()) (void)conn.Exec("ROLLBACK");
  names_.AfterCommit(false);
  TextsAfter(conn, false);
}

// Never returns, so callers roll back and call Release first; the throw then unlocks their mutexes
// on its way out.
void SqliteStore::Abandon(const char* label, const std::string& sql, const std::vector<Param>& params,
                          const std::string& error) {
  if (OnConfigTable(sql)) {
    std::vector<log::Redacted> hidden;
    hidden.reserve(params.size());
    for (const Param& p : params) hidden.emplace_back(p);
    LOGE(label, sql, hidden, Error(error));
  } else {
    LOGE(label, sql, params, Error(error));
  }
  throw StoreError(error);
}

void SqliteStore::BatchRun(const std::vector<CommonSQL>& sqls) {
  std::lock_guard write_lock(l);
  // Checked with l held, so even an empty batch waits for the write in progress. Past this line
  // sqls.front() is valid.
  if (sqls.empty()) return;
  std::lock_guard conn_lock(conn_mu_);
  auto conn = Acquire();
  if (!conn) Abandon(msg::kBatchError, sqls.front().SQL, sqls.front().Params, conn.error().text);
  Connection& c = **conn;

  if (auto begun = Run(c, "BEGIN", kNoParams); !begun) {
    RollbackIfOpen(c);
    Release();
    Abandon(msg::kBatchError, "BEGIN", kNoParams, begun.error().text);
  }
  try {
    for (const CommonSQL& s : sqls) {
      if (auto ran = Run(c, s.SQL, s.Params); !ran) {
        RollbackIfOpen(c);
        Release();
        Abandon(msg::kBatchError, s.SQL, s.Params, ran.error().text);
      }
    }
    if (options_.before_commit) options_.before_commit();
    // Has to come before COMMIT: once that lands, a new snapshot can hold this batch's rows, and
    // ReadNameCandidates must be able to notice that the list does not show them yet.
    names_.BeforeCommit();
    if (auto committed = Run(c, "COMMIT", kNoParams); !committed) {
      RollbackIfOpen(c);
      Release();
      Abandon(msg::kBatchError, "COMMIT", kNoParams, committed.error().text);
    }
    names_.AfterCommit(true);
    TextsAfter(c, true);
  } catch (const StoreError&) {
    throw;
  } catch (...) {
    RollbackIfOpen(c);  // e.g. out of memory: the transaction is never left open
    Release();
    throw;
  }
  Release();
}

void SqliteStore::CommonRun(const std::string& sql, const std::vector<Param>& params) {
  std::lock_guard write_lock(l);
  std::lock_guard conn_lock(conn_mu_);
  auto conn = Acquire();
  if (!conn) Abandon(msg::kRunError, sql, params, conn.error().text);
  auto ran = Run(**conn, sql, params);
  // Counts as committed only if the statement ran and left no transaction open: a plain insert
  // does, a bare BEGIN does not.
  names_.AfterCommit(ran.has_value() && !(**conn).InTransaction());
  TextsAfter(**conn, ran.has_value());
  Release();
  if (!ran) Abandon(msg::kRunError, sql, params, ran.error().text);
}

void SqliteStore::Query(Connection* on, const std::string& sql, const std::vector<Param>& params,
                        const OnColumns& on_columns, const OnRow& on_row) {
  // Held until the function ends, so a borrowed reader goes back to the pool also when Abandon
  // throws.
  std::optional<ReadPool::Lease> lease;
  if (on == nullptr) {
    auto taken = readers_.Take();
    if (!taken) Abandon(msg::kSelectError, sql, params, taken.error().text);
    lease.emplace(std::move(*taken));
    on = &**lease;
  }
  const auto started = options_.clock->Now();
  auto ran = on->Cached(sql).and_then([&](Statement* stmt) {
    return stmt->Bind(params).and_then([&]() -> Expected<void> {
      // Called before the first row, and also when there is none: SelectInto builds its column
      // binding here and uses it for each row.
      on_columns(stmt->ColumnNames());
      return stmt->ForEachRow(on_row);
    });
  });
  const auto ended = options_.clock->Now();
  report_.Finished(sql, ran ? std::string_view() : std::string_view(ran.error().text), ended, ended - started);
  if (!ran) Abandon(msg::kSelectError, sql, params, ran.error().text);
}

void SqliteStore::TruncateWAL() {
  std::lock_guard write_lock(l);
  std::lock_guard conn_lock(conn_mu_);
  auto conn = Acquire();
  // A failed open becomes the same kind of result as a failed statement, so one path below logs
  // and throws for both.
  auto ran = conn ? Run(**conn, msg::kTruncateWalSql, kNoParams) : Expected<void>(tl::unexpected(conn.error()));
  Release();
  if (!ran) {
    LOGE(msg::kTruncateWalError, Error(ran.error().text));
    throw StoreError(ran.error().text);
  }
}

}  // namespace quorvel::datastore
