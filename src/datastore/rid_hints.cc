#include "datastore/rid_hints.h"

namespace quorvel::datastore {

void RidHints::Reset(std::size_t entries) {
  // At most half full after growing to twice the entries: probes stay short.
  std::size_t size = 1024;
  while (size < entries * 4) size *= 2;
  slots_.assign(size, Slot{});
  used_ = 0;
}

bool RidHints::Put(std::uint64_t hash, std::int64_t rid) {
  // No hint for such a rid: the id index answers (a stale hint left behind is checked too).
  if (rid <= 0 || rid > UINT32_MAX) return true;
  if (slots_.empty() || used_ * 2 >= slots_.size()) return false;
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t at = Start(hash);; at = (at + 1) & (slots_.size() - 1)) {
    Slot& slot = slots_[at];
    if (slot.rid == 0) ++used_;
    if (slot.rid == 0 || slot.tag == tag) {
      slot = {tag, static_cast<std::uint32_t>(rid)};
      return true;
    }
  }
}

std::optional<std::int64_t> RidHints::Find(std::uint64_t hash) const {
  if (slots_.empty()) return std::nullopt;
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t at = Start(hash);; at = (at + 1) & (slots_.size() - 1)) {
    const Slot& slot = slots_[at];
    if (slot.rid == 0) return std::nullopt;
    if (slot.tag == tag) return slot.rid;
  }
}

}  // namespace quorvel::datastore
