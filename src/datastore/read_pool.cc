#include "datastore/read_pool.h"

namespace quorvel::datastore {

bool ReadPool::Retired(const Pooled& p, std::chrono::system_clock::time_point now) const {
  return now - p.opened_at >= limits_.max_lifetime || now - p.last_used >= limits_.max_idle;
}

Expected<ReadPool::Lease> ReadPool::Take() {
  const auto now = clock_.Now();
  std::vector<Pooled> retired;  // closed after the lock is let go
  {
    std::lock_guard lock(mu_);
    while (!idle_.empty()) {
      Pooled p = std::move(idle_.back());
      idle_.pop_back();
      if (Retired(p, now)) {
        retired.push_back(std::move(p));
        continue;
      }
      return Lease(*this, std::move(p));
    }
  }
  retired.clear();
  auto conn = Connection::Open(path_, setup_, Role::kReader);
  if (!conn) return tl::unexpected(conn.error());
  if (prepare_) {
    if (auto prepared = prepare_((**conn).db()); !prepared) return tl::unexpected(prepared.error());
  }
  return Lease(*this, Pooled{std::move(*conn), now, now});
}

void ReadPool::GiveBack(Pooled pooled) {
  pooled.last_used = clock_.Now();
  std::lock_guard lock(mu_);
  if (idle_.size() < kMaxIdle) idle_.push_back(std::move(pooled));
  // else pooled closes here: more readers were open at once than the pool keeps
}

}  // namespace quorvel::datastore
