/*
 * Runs jobs on a fixed set of threads fed from one queue. Start queues a job and counts it; a
 * thread in Loop takes the oldest, runs it without holding the lock and lowers the count once it
 * has ended. mu_ guards the queue, the count and the stop flag.
 */
#include "search/fileindex/walk_workers.h"

#include <exception>
#include <utility>

#include "search/fileindex/index_messages.h"
#include "util/common/spawn.h"
#include "util/log/log.h"

namespace quorvel::fileindex {

WalkWorkers::WalkWorkers(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.push_back(Spawn("index-walk", [this](std::stop_token) { Loop(); }));
}

WalkWorkers::~WalkWorkers() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    // Dropped jobs never reach the decrement in Loop. With 5 unfinished and 3 still queued, 2 stay
    // counted for the running ones.
    unfinished_ -= jobs_.size();
    jobs_.clear();
  }
  has_job_.notify_all();
  threads_.clear();  // joins
}

void WalkWorkers::Start(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
    ++unfinished_;
  }
  has_job_.notify_one();
}

std::size_t WalkWorkers::Unfinished() const {
  std::lock_guard lock(mu_);
  return unfinished_;
}

// Not to be called from inside a job: that job stays counted until it returns, so the wait would
// never end.
void WalkWorkers::WaitAll() {
  std::unique_lock lock(mu_);
  job_ended_.wait(lock, [&] { return unfinished_ == 0; });
}

void WalkWorkers::WaitUntilAtMost(std::size_t jobs) {
  std::unique_lock lock(mu_);
  job_ended_.wait(lock, [&] { return unfinished_ <= jobs; });
}

void WalkWorkers::Loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      has_job_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (const std::exception& e) {
      LOGE(msg::kStepFailed, e);  // jobs report their own failures; this keeps the count right
    }
    std::lock_guard lock(mu_);
    --unfinished_;
    // Wakes all waiters, since each may wait for a different count.
    job_ended_.notify_all();
  }
}

}  // namespace quorvel::fileindex
