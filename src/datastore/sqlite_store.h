#pragma once
// One category database: a write batch in one transaction, a single write, a query into a list
// of records, and a checkpoint of the write-ahead log.
//
// Failures of a statement are logged at error level with the statement and its parameters
// (the parameters of statements on t_config show as "***"), reported on standard output, and
// thrown as StoreError carrying SQLite's error text: they abandon the caller's operation.
//
// Concurrency: the store holds one writer connection. Writers (BatchRun, CommonRun, TruncateWAL)
// take the store lock `l` for the whole write, and the connection lock. Queries (CommonSelect)
// take neither: they run on the read pool's connections beside the writer (WAL), each seeing
// only committed data, never another task's open transaction.
// Lock order: `l` before the connection lock, never the reverse.
//
// The store also keeps every row's name and folder in memory (NameList), read once in the
// background after opening and then kept in step with each commit, so that a name or folder
// term finds its candidate rows without a LIKE on every row.
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "datastore/common_sql.h"
#include "datastore/connection.h"
#include "datastore/name_list.h"
#include "datastore/read_pool.h"
#include "datastore/statement_report.h"
#include "datastore/text_ids.h"
#include "util/base/clock.h"
#include "util/base/error.h"
#include "util/fields/columns.h"

namespace quorvel::datastore {

class SqliteStore {
 public:
  // A connection is reopened with the same set-up on its next use once it is this old, or has
  // been idle this long.
  static constexpr std::chrono::hours kMaxLifetime{24 * 30};
  static constexpr std::chrono::hours kMaxIdle{24 * 30};

  struct Options {
    Clock* clock = &RealClock();
    std::ostream* report = &std::cout;
    // Called inside BatchRun after the last statement ran, before COMMIT, with the store lock
    // held: lets a test hold a batch open while it reads.
    std::function<void()> before_commit;
  };

  // Opens the writer and a first reader at once, so a failing set-up fails here. The file must
  // exist.
  static Expected<std::unique_ptr<SqliteStore>> Open(std::string index_file_path, ConnectionSetup setup,
                                                     Options options);
  static Expected<std::unique_ptr<SqliteStore>> Open(std::string index_file_path, ConnectionSetup setup) {
    return Open(std::move(index_file_path), std::move(setup), Options{});
  }

  // All statements in one transaction, in order; an empty list does nothing. On a failure the
  // transaction is rolled back (none of the statements stay applied) and StoreError is thrown.
  void BatchRun(const std::vector<CommonSQL>& sqls);

  // One statement outside any explicit transaction.
  void CommonRun(const std::string& sql, const std::vector<Param>& params = {});

  // Replaces out by one record per result row; columns are matched to fields by name
  // (columns without a field are ignored, fields without a column keep their zero value).
  template <fields::Described T>
  void CommonSelect(const std::string& sql, const std::vector<Param>& params, std::vector<T>& out);

  // "pragma wal_checkpoint(truncate);"
  void TruncateWAL();

  // The candidate rows of a name or folder search (NameList::Candidates) and a read
  // transaction that shows the store exactly as the list did, so that the caller's SQL over the
  // candidates gives what it would give over every row. Ends the transaction when destroyed.
  class NameRead {
   public:
    NameRead(NameRead&& other) noexcept
        : store_(other.store_), lease_(std::move(other.lease_)), rowids_(std::move(other.rowids_)) {
      other.store_ = nullptr;
    }
    NameRead(const NameRead&) = delete;
    NameRead& operator=(const NameRead&) = delete;
    NameRead& operator=(NameRead&&) = delete;
    ~NameRead();

    // Rising.
    const std::vector<std::int64_t>& rowids() const { return rowids_; }

    // As SqliteStore::CommonSelect, inside this read transaction.
    template <fields::Described T>
    void CommonSelect(const std::string& sql, const std::vector<Param>& params, std::vector<T>& out) {
      store_->SelectInto(&*lease_, sql, params, out);
    }

   private:
    friend class SqliteStore;
    NameRead(SqliteStore& store, ReadPool::Lease lease, std::vector<std::int64_t> rowids)
        : store_(&store), lease_(std::move(lease)), rowids_(std::move(rowids)) {}
    SqliteStore* store_;
    ReadPool::Lease lease_;
    std::vector<std::int64_t> rowids_;
  };

  // None when the list cannot answer: not read yet, a commit under way, a term it cannot match,
  // or more candidates than query.max_candidates. The caller then runs its SQL over every row.
  std::optional<NameRead> ReadNameCandidates(const NameList::Query& query);
  // A reader of the store's text ids (TextIds), whose statements may call may_have_text(id);
  // none until the ids are read.
  std::optional<TextIds::Reading> ReadTextIds() const { return texts_.StartReading(); }
  // Rows in the name list (0 until it is read).
  std::size_t NameListRows() const { return names_.Loaded() ? names_.Rows() : 0; }
  // Waits until the background read of the name list has ended (tests and benchmarks; one
  // caller at a time).
  void WaitNameListRead() {
    if (loader_.joinable()) loader_.join();
  }

  const std::string& IndexFilePath() const { return indexFilePath; }

 private:
  SqliteStore(std::string path, ConnectionSetup setup, Options options)
      : indexFilePath(std::move(path)),
        setup_(std::move(setup)),
        options_(options),
        report_(*options.report),
        readers_(indexFilePath, setup_, *options.clock, {kMaxLifetime, kMaxIdle},
                 [this](sqlite3* db) { return AddMayHaveText(db, texts_); }) {}

  using OnColumns = std::function<void(const std::vector<std::string>&)>;
  using OnRow = std::function<void(const fields::ColumnSource&)>;
  // On conn, or on a reader of the pool when conn is null.
  void Query(Connection* conn, const std::string& sql, const std::vector<Param>& params,
             const OnColumns& on_columns, const OnRow& on_row);
  template <fields::Described T>
  void SelectInto(Connection* conn, const std::string& sql, const std::vector<Param>& params, std::vector<T>& out);
  // Reads the name list and the text ids, with the writer's lock held so no write runs meanwhile.
  void LoadNames();
  // The writer's pre-update hook: every row change goes to the name list and the text ids.
  static void OnWriterChange(void* self, sqlite3* db, int op, const char* db_name, const char* table,
                             sqlite3_int64 old_rowid, sqlite3_int64 new_rowid);
  // Ends the writer's transaction (or autocommit statement) for the text ids.
  void TextsAfter(Connection& conn, bool ran);

  // The connection, reopened first when it was retired or failed to open before. Called with
  // the connection lock held.
  Expected<Connection*> Acquire();
  // Marks the connection used; called with the connection lock held.
  void Release();
  // Runs one statement on conn, reporting it when it fails or is slow.
  Expected<void> Run(Connection& conn, const std::string& sql, const std::vector<Param>& params);
  void RollbackIfOpen(Connection& conn);
  [[noreturn]] void Abandon(const char* label, const std::string& sql, const std::vector<Param>& params,
                            const std::string& error);

  std::mutex l;                         // writers, for the whole write
  std::mutex conn_mu_;                  // every use of `store`
  std::unique_ptr<Connection> store;    // null until (re)opened
  std::string indexFilePath;
  ConnectionSetup setup_;
  Options options_;
  StatementReport report_;
  std::chrono::system_clock::time_point opened_at_{};
  std::chrono::system_clock::time_point last_used_{};
  ReadPool readers_;                    // every query; guards itself
  NameList names_;                      // guards itself; written with the connection lock held
  TextIds texts_;                       // guards itself; written with the connection lock held
  std::jthread loader_;                 // reads names_ once; last, so it ends first
};

template <fields::Described T>
void SqliteStore::CommonSelect(const std::string& sql, const std::vector<Param>& params, std::vector<T>& out) {
  SelectInto(nullptr, sql, params, out);
}

template <fields::Described T>
void SqliteStore::SelectInto(Connection* conn, const std::string& sql, const std::vector<Param>& params,
                             std::vector<T>& out) {
  std::optional<fields::ColumnBinding<T>> binding;
  std::vector<T> rows;
  Query(
      conn, sql, params, [&](const std::vector<std::string>& names) { binding.emplace(names); },
      [&](const fields::ColumnSource& row) {
        T record{};
        binding->Fill(record, row);
        rows.push_back(std::move(record));
      });
  out = std::move(rows);
}

}  // namespace quorvel::datastore
