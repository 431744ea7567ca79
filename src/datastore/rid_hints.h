#pragma once
// Hash of a t_content id -> the rid last written with it, in one flat array (open addressing,
// linear probing), so that a reader finds a hint with one memory access instead of the id
// index's walk over long, alike keys. Lossy on purpose: a hint may be missing, stale or belong
// to another id of the same tag; whoever uses it checks the row it names.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvel::datastore {

class RidHints {
 public:
  // Empties the table and sizes it for `entries` hints, with room to grow.
  void Reset(std::size_t entries);
  // Records the hint; false when the table is too full to take another (Reset it, bigger).
  bool Put(std::uint64_t hash, std::int64_t rid);
  std::optional<std::int64_t> Find(std::uint64_t hash) const;

 private:
  struct Slot {
    std::uint32_t tag = 0;  // the hash's high half
    std::uint32_t rid = 0;  // 0: empty (rids past 32 bits get no hint)
  };
  std::size_t Start(std::uint64_t hash) const { return hash & (slots_.size() - 1); }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace quorvel::datastore
