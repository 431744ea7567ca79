#pragma once
// The read connections of one store. WAL lets them read beside the store's one writer: each
// query sees the data committed when it began, never an open batch, and waits for no writer
// and no other reader. A reader is taken for one query and given back; when none is idle a new
// one is opened, so a query never waits for another. Idle readers are kept up to kMaxIdle and
// retired like the writer (too old or idle too long), then reopened with the same set-up.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datastore/connection.h"
#include "util/base/clock.h"
#include "util/base/error.h"

namespace quorvel::datastore {

class ReadPool {
 public:
  static constexpr std::size_t kMaxIdle = 8;

  struct Limits {
    std::chrono::hours max_lifetime;
    std::chrono::hours max_idle;
  };

  // What the store adds to each reader it opens (its own SQL functions).
  using Prepare = std::function<Expected<void>(sqlite3*)>;

  ReadPool(std::string path, ConnectionSetup setup, Clock& clock, Limits limits, Prepare prepare = {})
      : path_(std::move(path)), setup_(std::move(setup)), clock_(clock), limits_(limits), prepare_(std::move(prepare)) {}

  struct Pooled {
    std::unique_ptr<Connection> conn;
    std::chrono::system_clock::time_point opened_at{};
    std::chrono::system_clock::time_point last_used{};
  };

  // A reader for one query; given back to the pool when the lease ends.
  class Lease {
   public:
    Lease(ReadPool& pool, Pooled pooled) : pool_(&pool), pooled_(std::move(pooled)) {}
    Lease(Lease&& other) noexcept : pool_(other.pool_), pooled_(std::move(other.pooled_)) { other.pool_ = nullptr; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (pool_ != nullptr) pool_->GiveBack(std::move(pooled_));
    }
    Connection& operator*() const { return *pooled_.conn; }
    Connection* operator->() const { return pooled_.conn.get(); }

   private:
    ReadPool* pool_;
    Pooled pooled_;
  };

  // An idle reader, or a newly opened one; fails only when opening fails.
  Expected<Lease> Take();

 private:
  void GiveBack(Pooled pooled);
  bool Retired(const Pooled& p, std::chrono::system_clock::time_point now) const;

  const std::string path_;
  const ConnectionSetup setup_;
  Clock& clock_;
  const Limits limits_;
  const Prepare prepare_;

  std::mutex mu_;              // guards idle_
  std::vector<Pooled> idle_;   // the most recently used last
};

}  // namespace quorvel::datastore
