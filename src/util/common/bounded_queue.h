#pragma once
// A queue of values with a fixed capacity, shared by the indexing tasks (capacity 100).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace quorvel {

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity = 100) : capacity_(capacity) {}

  // Blocks while the queue is full.
  void Send(T v) {
    std::unique_lock lk(mu_);
    not_full_.wait(lk, [&] { return items_.size() < capacity_; });
    items_.push_back(std::move(v));
    not_empty_.notify_one();
  }

  // Never blocks: false when the queue is full.
  bool TrySend(T v) {
    std::lock_guard lk(mu_);
    if (items_.size() >= capacity_) return false;
    items_.push_back(std::move(v));
    not_empty_.notify_one();
    return true;
  }

  // Blocks until a value arrives.
  T Recv() {
    std::unique_lock lk(mu_);
    not_empty_.wait(lk, [&] { return !items_.empty(); });
    return PopLocked();
  }

  // Waits at most d; none when nothing arrived.
  template <typename Rep, typename Period>
  std::optional<T> RecvFor(std::chrono::duration<Rep, Period> d) {
    std::unique_lock lk(mu_);
    if (!not_empty_.wait_for(lk, d, [&] { return !items_.empty(); })) return std::nullopt;
    return PopLocked();
  }

  std::optional<T> TryRecv() {
    std::lock_guard lk(mu_);
    if (items_.empty()) return std::nullopt;
    return PopLocked();
  }

  std::size_t Size() const {
    std::lock_guard lk(mu_);
    return items_.size();
  }

 private:
  T PopLocked() {
    T v = std::move(items_.front());
    items_.pop_front();
    not_full_.notify_one();
    return v;
  }

  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable not_empty_, not_full_;
  std::deque<T> items_;
};

}  // namespace quorvel
