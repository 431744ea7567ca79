#pragma once
// Every t_file row's name and folder in memory, compact, so that a name or folder term finds
// its few candidate rows without testing every row with LIKE. The store on disk stays the
// source of truth: the list is read from it when the store opens and then follows the writer's
// committed changes, which the writer connection's pre-update hook reports row by row.
//
// Candidates are a superset of the rows whose file_name, or whose folder part of the id, holds
// the terms as LIKE '%term%' (ASCII letters in any case) would find them: the caller still runs
// its full SQL over the candidates, so the reply is what the SQL alone gives. Rows whose texts
// LIKE could read differently from their bytes (not well-formed UTF-8, a name that is not the
// id's last segment, NULLs) are always candidates.
//
// Readers and the writer meet through two counters: `committing` moves on before a commit that
// changes t_file, `published` once the list holds it. A reader that scans while both are equal
// and finds them still equal after its read transaction began sees in that transaction exactly
// the rows the list showed it (SqliteStore::ReadNameCandidates).
#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "datastore/connection.h"
#include "datastore/writer_first_mutex.h"
#include "util/base/error.h"

namespace quorvel::datastore {

class NameList {
 public:
  // The terms of one search; each group holds when all of its terms (any of them with
  // `any`) occur. An empty group always holds.
  struct Terms {
    std::vector<std::string> terms;
    bool any = false;
  };
  struct Query {
    Terms names;    // in file_name
    Terms folders;  // in the id up to its last "/"
    std::size_t max_candidates = 0;  // more than this: no answer (the caller's SQL does better)
  };

  NameList() = default;
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;

  // ---- reader side, any thread

  // Whether the list has been read from the store (and has not given up, e.g. out of memory).
  bool Loaded() const { return loaded_.load(); }
  // Rows in the list, for the caller's choice of path.
  std::size_t Rows() const { return rows_.load(); }
  // The rowids of the candidate rows, rising; none when the list is not loaded, a term is not
  // well-formed UTF-8, or there are more than max_candidates.
  std::optional<std::vector<std::int64_t>> Candidates(const Query& query) const;
  // The generation the list shows while no commit is under way (else none).
  std::optional<std::uint64_t> SteadyGeneration() const;
  // Whether no commit has begun since `generation` was steady.
  bool StillAt(std::uint64_t generation) const { return committing_.load() == generation; }

  // ---- writer side: the store's writer thread, with the store's connection lock held

  // Reads where t_file's columns are on this (new) writer connection; its pre-update hook then
  // reports every row change through OnPreUpdate.
  Expected<void> Watch(sqlite3* writer);
  // The pre-update hook's call (self is the list): records t_file's changes.
  static void OnPreUpdate(void* self, sqlite3* db, int op, const char* db_name, const char* table,
                          sqlite3_int64 old_rowid, sqlite3_int64 new_rowid);
  // Reads every row of t_file through the writer (no write may run meanwhile) and replaces
  // the list.
  Expected<void> Load(Connection& writer);
  // Before COMMIT of an explicit transaction.
  void BeforeCommit();
  // After the transaction (or an autocommit statement) ended: committed or rolled back.
  void AfterCommit(bool committed);

 private:
  static constexpr std::uint32_t kNoFolder = UINT32_MAX;
  struct Entry {
    std::int64_t rowid;
    std::uint32_t name_at;   // in names_, lower-cased
    std::uint32_t folder;    // index into folders_, kNoFolder when odd
    std::uint16_t name_len;
    bool odd;                // always a candidate
    bool dead;               // deleted; kept until the next compaction
  };
  // One row's texts as the hook or the load sees them (nullopt: NULL).
  struct Change {
    bool deleted;
    std::int64_t rowid;
    std::optional<std::string> name;
    std::optional<std::string> id;
  };
  // Where a name begins in names, and whose it is (live when the entry still points there).
  struct Slot {
    std::uint32_t at;
    std::int64_t rowid;
  };
  // The texts, guarded by mu_.
  struct Data {
    std::vector<Entry> entries;                        // by rowid, rising
    std::string names;                                 // lower-cased names, each ended by a NUL
    std::vector<Slot> slots;                           // by `at`, rising: names in order
    std::set<std::int64_t> odd_rows;
    std::unordered_map<std::string, std::uint32_t> folder_ids;
    std::vector<const std::string*> folders;           // lower-cased folder parts ending in "/"
    std::vector<std::uint32_t> folder_refs;
    std::vector<std::uint32_t> free_folders;
    std::size_t dead = 0;
    std::size_t garbage = 0;                           // bytes of names no entry uses
    bool overflow = false;                             // names_ outgrew its 32-bit offsets
  };

  void Record(Change change, bool autocommit);
  static void Apply(Data& data, const Change& change);
  static void Put(Data& data, Entry& entry, const std::string* name, const std::string* id);
  static void Release(Data& data, Entry& entry);
  static void CompactIfWasteful(Data& data);
  static const Entry* Find(const Data& data, std::int64_t rowid);
  // The rows whose names hold the terms (and whose folder holds, when folder_holds is not
  // empty), rising; none past max.
  std::optional<std::vector<std::int64_t>> NamesHolding(const Terms& names, const std::vector<char>& folder_holds,
                                                        std::size_t max) const;
  void GiveUp();

  mutable WriterFirstMutex mu_;  // guards data_
  Data data_;

  std::atomic<bool> loaded_{false};
  std::atomic<std::size_t> rows_{0};
  std::atomic<std::uint64_t> committing_{0};
  std::atomic<std::uint64_t> published_{0};

  // Writer thread only.
  std::vector<Change> pending_;  // this transaction's changes, applied once committed
  bool in_flight_ = false;       // committing_ moved on for this transaction
  int id_column_ = -1;
  int name_column_ = -1;
};

}  // namespace quorvel::datastore
