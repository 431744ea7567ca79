#pragma once
// Workers that are forked once and then extract one document after another, each document under
// the budget, so a request costs no fork. The isolation of RunBounded stays: a worker that
// crashes, overruns its time or its memory, or fails in any way is killed and never serves again,
// so nothing of one document can reach the next one's answer; a worker that has served many
// documents or holds much memory after one is replaced too.
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "extract/util/isolate/isolated_child.h"

namespace quorvel::extract::isolate {

// What a pooled worker runs for each request (a path): a plain function, so that a worker forked
// before the request already has it.
using WorkerTask = TextResult (*)(const std::string& request);

class WorkerPool {
 public:
  // max_idle workers wait for the next request; more are started while requests overlap.
  WorkerPool(Budget budget, WorkerTask task, std::size_t max_idle = 4);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();  // kills and reaps every worker

  // task(request) in a worker under the budget: its answer, or an empty text with an error that
  // names the limit the worker overran or how it ended. Safe to call from several threads at once.
  TextResult Run(const std::string& request);

  const Budget& budget() const { return budget_; }

 private:
  struct Worker {
    pid_t pid = -1;
    int channel = -1;          // the parent's end of the worker's socket pair
    int* oom_flag = nullptr;   // a page shared with the worker: set when its allocations fail
    std::uint64_t resident_at_fork = 0;
    std::uint64_t peak_resident = 0;  // the worker's peak resident bytes before its current document
    int served = 0;
  };

  void ForkOnRequest(const std::stop_token& stop);  // the forking thread's loop
  Expected<Worker> Fork();        // on the forking thread
  Expected<Worker> StartWorker(); // asks the forking thread for a worker
  bool TakeIdle(Worker& worker);
  void Keep(Worker worker);       // back to the idle list, or retired when it is full
  void Retire(Worker& worker);    // killed now, reaped by a later call
  void ReapRetired();
  ChildEnd EndWorker(Worker& worker, bool ended_by_itself, std::string& how);
  static void Release(Worker& worker);

  const Budget budget_;
  const WorkerTask task_;
  const std::size_t max_idle_;

  std::mutex mutex_;  // guards idle_, retired_ and fork_requests_
  std::vector<Worker> idle_;
  std::vector<pid_t> retired_;  // killed, not yet reaped
  std::deque<std::promise<Expected<Worker>>> fork_requests_;
  std::condition_variable_any fork_wanted_;
  // Workers die with the thread that forked them (PR_SET_PDEATHSIG), so one thread that lives as
  // long as the pool forks them all, never a request's thread that may end first. Last member:
  // it stops before the rest goes.
  std::jthread forker_;
};

}  // namespace quorvel::extract::isolate
