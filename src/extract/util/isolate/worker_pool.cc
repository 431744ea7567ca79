#include "extract/util/isolate/worker_pool.h"

#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "extract/util/isolate/worker_wire.h"
#include "util/common/spawn.h"

namespace quorvel::extract::isolate {
namespace {

// A worker holding this much more than at its fork after a document (fragments its allocator
// could not return) is replaced, so that idle workers stay small.
constexpr std::uint64_t kMaxHeldGrowth = std::uint64_t{64} << 20;
// Documents one worker serves before it is replaced.
constexpr int kMaxServed = 1000;

std::uint64_t PeakResident() {
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  return static_cast<std::uint64_t>(self.ru_maxrss) * 1024;
}

// The worker keeps no socket or pipe of the parent's (its connections, its listener, other
// workers' channels): a connection that the parent closes must end for its client, and a worker
// must see its own channel end when the parent goes.
void CloseInheritedChannels(int keep) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return;
  const int own = dirfd(dir);
  std::vector<int> channels;
  while (const dirent* entry = readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2 || fd == keep || fd == own) continue;
    struct stat st{};
    if (fstat(fd, &st) == 0 && (S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode))) channels.push_back(fd);
  }
  closedir(dir);
  for (int fd : channels) close(fd);
}

// Before each document: the budget counted from what the worker holds and has used so far.
void SetLimitsForOneDocument(const Budget& budget) {
  rlimit as{};
  getrlimit(RLIMIT_AS, &as);
  rlim_t want = static_cast<rlim_t>(wire::CurrentSizes().address_space + (budget.memory_mib << 20));
  as.rlim_cur = as.rlim_max != RLIM_INFINITY && want > as.rlim_max ? as.rlim_max : want;
  setrlimit(RLIMIT_AS, &as);

  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  const auto used = static_cast<rlim_t>(self.ru_utime.tv_sec + self.ru_stime.tv_sec + 1);
  rlimit cpu{};
  getrlimit(RLIMIT_CPU, &cpu);
  want = used + static_cast<rlim_t>(budget.time.count() < 1 ? 1 : budget.time.count());
  cpu.rlim_cur = cpu.rlim_max != RLIM_INFINITY && want > cpu.rlim_max ? cpu.rlim_max : want;
  setrlimit(RLIMIT_CPU, &cpu);
}

bool ReadAllBlocking(int fd, void* buf, std::size_t n) {
  auto* out = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = read(fd, out, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    out += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// The worker: one request after another until the parent closes its end or goes.
[[noreturn]] void WorkerMain(int channel, int* oom_flag, pid_t parent, Budget budget, WorkerTask task) {
  wire::PrepareChild(oom_flag);
  if (getppid() != parent) _exit(1);
  CloseInheritedChannels(channel);
  for (;;) {
    std::uint64_t size = 0;
    if (!ReadAllBlocking(channel, &size, sizeof size)) _exit(0);
    if (size > wire::kMaxFramePart) _exit(1);
    std::string request(size, '\0');
    if (!ReadAllBlocking(channel, request.data(), request.size())) _exit(0);
    __atomic_store_n(oom_flag, 0, __ATOMIC_RELAXED);
    SetLimitsForOneDocument(budget);
    TextResult result;
    try {
      result = task(request);
    } catch (const std::exception& e) {
      result = {"", e.what()};
    } catch (...) {
      result = {"", "unknown failure"};
    }
    if (!wire::WriteAnswer(channel, result, PeakResident(), wire::CurrentSizes().resident)) _exit(0);
  }
}

bool SendRequest(int channel, const std::string& request) {
  const std::uint64_t size = request.size();
  return wire::WriteAll(channel, &size, sizeof size) && wire::WriteAll(channel, request.data(), request.size());
}

}  // namespace

WorkerPool::WorkerPool(Budget budget, WorkerTask task, std::size_t max_idle)
    : budget_(budget), task_(task), max_idle_(max_idle), forker_(Spawn("WorkerForker", [this](std::stop_token stop) {
        ForkOnRequest(stop);
      })) {}

void WorkerPool::ForkOnRequest(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    fork_wanted_.wait(lock, stop, [this] { return !fork_requests_.empty(); });
    if (stop.stop_requested()) break;
    std::promise<Expected<Worker>> request = std::move(fork_requests_.front());
    fork_requests_.pop_front();
    lock.unlock();
    request.set_value(Fork());
    lock.lock();
  }
  for (auto& request : fork_requests_) request.set_value(Fail(std::string("the pool is stopping")));
  fork_requests_.clear();
}

WorkerPool::~WorkerPool() {
  forker_.request_stop();
  forker_.join();
  for (Worker& worker : idle_) Retire(worker);
  idle_.clear();
  for (pid_t pid : retired_) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

Expected<WorkerPool::Worker> WorkerPool::Fork() {
  void* page = mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return Fail(std::string("mmap: ") + std::strerror(errno));
  Worker worker;
  worker.oom_flag = static_cast<int*>(page);
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    const int err = errno;
    munmap(page, sizeof(int));
    return Fail(std::string("socketpair: ") + std::strerror(err));
  }
  worker.resident_at_fork = wire::CurrentSizes().resident;
  worker.peak_resident = worker.resident_at_fork;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    const int err = errno;
    close(fds[0]);
    close(fds[1]);
    munmap(page, sizeof(int));
    return Fail(std::string("fork: ") + std::strerror(err));
  }
  if (pid == 0) {
    close(fds[0]);
    WorkerMain(fds[1], worker.oom_flag, parent, budget_, task_);
  }
  close(fds[1]);
  worker.pid = pid;
  worker.channel = fds[0];
  return worker;
}

Expected<WorkerPool::Worker> WorkerPool::StartWorker() {
  std::future<Expected<Worker>> forked;
  {
    std::lock_guard lock(mutex_);
    fork_requests_.emplace_back();
    forked = fork_requests_.back().get_future();
  }
  fork_wanted_.notify_one();
  return forked.get();
}

bool WorkerPool::TakeIdle(Worker& worker) {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (idle_.empty()) return false;
      worker = idle_.back();
      idle_.pop_back();
    }
    // One that died while it waited (killed from outside) is reaped here, so that its end is
    // never taken for the end of the document it would have been given.
    if (waitpid(worker.pid, nullptr, WNOHANG) == 0) return true;
    worker.pid = -1;
    Release(worker);
  }
}

void WorkerPool::Keep(Worker worker) {
  {
    std::lock_guard lock(mutex_);
    if (idle_.size() < max_idle_) {
      idle_.push_back(worker);
      return;
    }
  }
  Retire(worker);
}

void WorkerPool::Release(Worker& worker) {
  if (worker.channel >= 0) close(worker.channel);
  if (worker.oom_flag != nullptr) munmap(worker.oom_flag, sizeof(int));
  worker.channel = -1;
  worker.oom_flag = nullptr;
  worker.pid = -1;
}

void WorkerPool::Retire(Worker& worker) {
  if (worker.pid > 0) {
    kill(worker.pid, SIGKILL);
    std::lock_guard lock(mutex_);
    retired_.push_back(worker.pid);
  }
  Release(worker);
}

void WorkerPool::ReapRetired() {
  std::lock_guard lock(mutex_);
  std::erase_if(retired_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

ChildEnd WorkerPool::EndWorker(Worker& worker, bool ended_by_itself, std::string& how) {
  ChildEnd end;
  int status = 0;
  rusage usage{};
  pid_t done = 0;
  if (ended_by_itself) {
    // Its channel ended: it is on its way out; give it a moment to be reaped as it ended.
    for (int i = 0; i < 1000 && (done = wait4(worker.pid, &status, WNOHANG, &usage)) == 0; ++i) usleep(1000);
  }
  if (done == 0) {
    kill(worker.pid, SIGKILL);
    end.killed = true;
    while ((done = wait4(worker.pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
  }
  end.out_of_memory = __atomic_load_n(worker.oom_flag, __ATOMIC_RELAXED) != 0;
  if (done < 0) {
    how = "ended (not reaped)";
  } else {
    const auto peak = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    end.memory_growth = peak > worker.peak_resident ? peak - worker.peak_resident : 0;
    how = wire::DescribeEnd(status, end);
  }
  worker.pid = -1;  // reaped
  Release(worker);
  return end;
}

TextResult WorkerPool::Run(const std::string& request) {
  ReapRetired();
  for (;;) {
    Worker worker;
    const bool reused = TakeIdle(worker);
    if (!reused) {
      auto started = StartWorker();
      if (!started) return {"", kWorkerNotStarted + started.error().text};
      worker = *started;
    }
    const auto deadline = std::chrono::steady_clock::now() + budget_.time;
    if (!SendRequest(worker.channel, request)) {
      Retire(worker);
      if (reused) continue;  // it broke while it waited: the request goes to another worker
      return {"", kWorkerNotStarted + std::string("its channel broke")};
    }
    wire::FrameHead head;
    IsolatedChild::Read r = wire::ReadExact(worker.channel, &head, sizeof head, deadline);
    TextResult result;
    if (r == IsolatedChild::Read::kOk) {
      if (head.text_size > wire::kMaxFramePart || head.error_size > wire::kMaxFramePart) {
        Retire(worker);
        return {"", kStoppedWorker + std::string("sent a malformed answer")};
      }
      result.text.resize(head.text_size);
      result.error.resize(head.error_size);
      r = wire::ReadExact(worker.channel, result.text.data(), result.text.size(), deadline);
      if (r == IsolatedChild::Read::kOk) r = wire::ReadExact(worker.channel, result.error.data(), result.error.size(), deadline);
    }
    if (r != IsolatedChild::Read::kOk) {
      std::string how;
      const ChildEnd end = EndWorker(worker, r == IsolatedChild::Read::kEnd, how);
      return {"", wire::Stopped(end, r == IsolatedChild::Read::kTimeout, budget_, how)};
    }
    const bool out_of_memory = __atomic_load_n(worker.oom_flag, __ATOMIC_RELAXED) != 0;
    // The work caught its own failed allocation: it failed because of the budget.
    if (!result.error.empty() && out_of_memory) result.error = MemoryLimitError(budget_);
    worker.peak_resident = head.peak_resident;
    // Only a worker whose document went well serves again: a failure may have left anything.
    const bool healthy = result.error.empty() && !out_of_memory && ++worker.served < kMaxServed &&
                         head.resident <= worker.resident_at_fork + kMaxHeldGrowth;
    if (healthy) {
      Keep(worker);
    } else {
      Retire(worker);
    }
    return result;
  }
}

}  // namespace quorvel::extract::isolate
