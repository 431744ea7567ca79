#pragma once
// Which t_file rows may have a text: a counted set of the hashes of every t_content id, so that
// a substring search read newest first skips, at the cost of a hash lookup, the rows that have
// no t_content row instead of looking each one up in t_content.
//
// The set is a superset of the ids that any reader's snapshot holds, which is all the search
// needs: a row whose id is in the set is still tested by the SQL, so a hash shared by two ids
// or an id kept too long costs a lookup, never a row. Hence the rules that keep it a superset:
// - an id joins the set as the writer's pre-update hook reports it, before its transaction
//   commits, so no reader can see a text whose id is not in the set yet;
// - an id leaves the set only once its removal has committed (or its insert rolled back) AND no
//   reader that may hold an older snapshot still tests ids: a reader counts itself in
//   (`Reading`) before its statement takes its snapshot and out after it ended, and queued
//   removals wait for a moment with no reader counted in.
// Beside the set, a hint of the rid each id was last written with (RidHints), so that a search
// reads a text by its rid instead of through the id index. Hints need no such care: the search
// takes one only where that row holds the id in its own snapshot.
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "datastore/connection.h"
#include "datastore/rid_hints.h"
#include "datastore/writer_first_mutex.h"
#include "util/base/error.h"

namespace quorvel::datastore {

class TextIds {
 public:
  // How the writer's transaction (or autocommit statement) ended.
  enum class Outcome { kCommitted, kRolledBack, kStillOpen };

  // A reader counted in: while it lives, no id leaves the set. Take it before the statement
  // that tests ids runs, and end it after.
  class Reading {
   public:
    explicit Reading(const TextIds& ids) : ids_(&ids) {}
    Reading(Reading&& other) noexcept : ids_(other.ids_) { other.ids_ = nullptr; }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    Reading& operator=(Reading&&) = delete;
    ~Reading() {
      if (ids_ != nullptr) ids_->LeaveReading();
    }

   private:
    const TextIds* ids_;
  };

  TextIds() = default;
  TextIds(const TextIds&) = delete;
  TextIds& operator=(const TextIds&) = delete;

  // ---- reader side, any thread

  // None until the set has been read from the store (or after it gave up).
  std::optional<Reading> StartReading() const;
  // Whether a t_content row may have this id (always true while the set is not loaded).
  bool MayHave(std::string_view id) const;
  // The rid last written with an id of this id's hash: a hint only, to be checked against the
  // reader's own snapshot (the text may have been replaced, or be newer than the snapshot).
  std::optional<std::int64_t> RidHint(std::string_view id) const;

  // ---- writer side: the store's writer thread, with the store's connection lock held

  // Reads every id of t_content through the writer (no write may run meanwhile).
  Expected<void> Load(Connection& writer);
  // From the writer's pre-update hook, for every row change of every table.
  void OnChange(sqlite3* db, int op, const char* table, std::int64_t old_rid, std::int64_t new_rid);
  void AfterTransaction(Outcome outcome);

 private:
  struct Known {
    std::uint32_t ids = 0;  // how many ids have the hash
    std::int64_t rid = 0;   // the rid last written with one of them
  };
  using Counts = std::unordered_map<std::uint64_t, Known>;
  // A slot counts the distinct hashes that fall in it; a full one stays full (a superset).
  static constexpr std::uint8_t kFullSlot = UINT8_MAX;

  static std::uint64_t HashOf(std::string_view id);
  // Called with mu_ held for writing.
  void Add(std::uint64_t hash, std::int64_t rid);
  void Remove(std::uint64_t hash) const;
  // The slot's count moved by one (called with mu_ held for writing).
  void Increment(std::size_t slot) const;
  void Decrement(std::size_t slot) const;
  // Slots for at least 8 per hash, so that few rows without a text share a slot with one.
  void ResizeSlots();
  void Hint(std::uint64_t hash, std::int64_t rid);
  void RebuildHints();
  void LeaveReading() const;
  // Takes the queued removals out of the set when no reader is counted in.
  void RetireIfUnread() const;
  void GiveUp();

  mutable WriterFirstMutex mu_;                 // guards counts_, slots_, taken_, hints_ and retiring_
  mutable Counts counts_;                       // hash -> how many ids have it, and a rid
  mutable std::vector<std::uint8_t> slots_;    // one slot per hash's low bits: how many hashes fall in it
  // What readers test: one bit per slot, set while the slot holds a hash. An eighth of the
  // slots' size, so that the rows of a search find it in the processor's cache.
  mutable std::vector<std::uint64_t> taken_;
  RidHints hints_;                              // what RidHint reads
  mutable std::vector<std::uint64_t> retiring_; // removals that wait for no reader
  mutable std::atomic<std::size_t> readers_{0};
  mutable std::atomic<bool> has_retiring_{false};
  std::atomic<bool> loaded_{false};

  // Writer thread only: this transaction's changes.
  std::vector<std::uint64_t> added_;
  std::vector<std::uint64_t> removed_;
};

// Adds to a reader connection may_have_text(id): 1 when a t_content row may have that id
// (TextIds::MayHave), 0 when none has, 0 for NULL; and text_rid_hint(id): TextIds::RidHint, NULL
// when there is none. Valid while `ids` lives.
Expected<void> AddMayHaveText(sqlite3* db, const TextIds& ids);

}  // namespace quorvel::datastore
