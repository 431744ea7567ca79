#pragma once
// A fixed number of workers serving a bounded queue of tasks. Work that arrives from other
// machines runs here, so that no peer can make the process start unbounded threads; a task that
// does not fit is refused, never queued without limit.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/common/spawn.h"
#include "util/log/log.h"

namespace quorvel::common {

class TaskPool {
 public:
  TaskPool(std::string name, std::size_t workers, std::size_t queue_capacity) : capacity_(queue_capacity) {
    for (std::size_t i = 0; i < workers; ++i)
      workers_.push_back(Spawn(name, [this](std::stop_token) { Work(); }));
  }
  ~TaskPool() {
    {
      std::lock_guard lk(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    workers_.clear();  // joins; tasks still queued are dropped
  }
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // False when the queue is full or the pool is stopping: the task will not run.
  bool TrySubmit(std::function<void()> task) {
    {
      std::lock_guard lk(mu_);
      if (stopping_ || tasks_.size() >= capacity_) return false;
      tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
    return true;
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [&] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // One failing task must not end the worker.
      try {
        task();
      } catch (const std::exception& e) {
        LOGE("task failed:", e.what());
      } catch (...) {
        LOGE("task failed");
      }
    }
  }

  const std::size_t capacity_;
  std::mutex mu_;  // guards tasks_ and stopping_
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::jthread> workers_;  // last: destroyed (joined) first
};

}  // namespace quorvel::common
