#pragma once
// The short-lived workers of one folder walk: a fixed set of threads that examine entries
// handed to them, so that many file-status calls and row lookups are in flight while the walk
// goes on. Start hands over the work of a group of entries; WaitAll waits until every handed-over job ended.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::fileindex {

class WalkWorkers {
 public:
  explicit WalkWorkers(std::size_t threads);
  // Jobs not yet begun are dropped; running ones end first.
  ~WalkWorkers();
  WalkWorkers(const WalkWorkers&) = delete;
  WalkWorkers& operator=(const WalkWorkers&) = delete;

  void Start(std::function<void()> job);

  // Jobs handed over and not yet ended (waiting or running).
  std::size_t Unfinished() const;

  void WaitAll();
  // Waits until at most `jobs` handed-over jobs have not ended.
  void WaitUntilAtMost(std::size_t jobs);

 private:
  void Loop();

  mutable std::mutex mu_;
  std::condition_variable has_job_;
  std::condition_variable job_ended_;
  std::deque<std::function<void()>> jobs_;
  std::size_t unfinished_ = 0;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace quorvel::fileindex
