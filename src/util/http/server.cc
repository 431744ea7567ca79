#include "util/http/server.h"

#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <utility>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Runnable.h>
#include <Poco/ThreadPool.h>

#include "util/http/arrivals.h"
#include "util/http/deadline_socket.h"
#include "util/http/next_head.h"
#include "util/http/one_request.h"
#include "util/http/same_user_filter.h"

namespace quorvel::http {
namespace {

std::unique_ptr<Poco::ThreadPool> MakePool(const std::string& name, const ServerSizes& sizes) {
  if (sizes.thread_idle_seconds)
    return std::make_unique<Poco::ThreadPool>(name, sizes.min_threads, sizes.max_threads, *sizes.thread_idle_seconds);
  return std::make_unique<Poco::ThreadPool>(name, sizes.min_threads, sizes.max_threads);
}

// Connections whose request head has arrived, served on the pool's threads.
class Workers final : public Poco::Runnable {
 public:
  using Serve = std::function<void(const Poco::Net::StreamSocket&)>;

  Workers(Poco::ThreadPool& pool, int max_threads, std::size_t max_queued, Serve serve)
      : pool_(pool), max_threads_(max_threads), max_queued_(max_queued), serve_(std::move(serve)) {}

  // A connection beyond the queue's room is closed, as Poco's own dispatcher does.
  void Enqueue(const Poco::Net::StreamSocket& socket) {
    std::lock_guard lk(mu_);
    if (stopped_ || queue_.size() >= max_queued_) return;
    queue_.push_back(socket);
    StartThread();
  }

  // A thread just finished may not yet be back in the pool when the next connection comes; the
  // arrivals thread calls this now and then so that no connection waits for good.
  void Poke() {
    std::lock_guard lk(mu_);
    if (!stopped_ && !queue_.empty()) StartThread();
  }

  // Whether a worker may go on to its connection's next request: not while a queued connection
  // has no thread on its way (all are taken, or none could start), nor once stopped. A queued
  // connection that a thread is starting for is no reason to stop: every busy worker would
  // otherwise give its connection back each time a connection comes, and each of those comes
  // back through the arrivals thread in turn.
  bool MayKeep() {
    std::lock_guard lk(mu_);
    return !stopped_ && queue_.size() <= starting_;
  }

  // Drops the queued connections; abort: also shuts down those being served.
  void Stop(bool abort) {
    std::lock_guard lk(mu_);
    stopped_ = true;
    queue_.clear();
    if (abort)
      for (DeadlineSocketImpl* impl : active_) impl->Abort();
  }

  void run() override {
    bool started = true;
    for (;;) {
      Poco::Net::StreamSocket socket;
      DeadlineSocketImpl* impl = nullptr;
      {
        std::lock_guard lk(mu_);
        if (started) --starting_;
        started = false;
        if (stopped_ || queue_.empty()) {
          --running_;
          return;
        }
        socket = queue_.front();
        queue_.pop_front();
        impl = dynamic_cast<DeadlineSocketImpl*>(socket.impl());
        if (impl != nullptr) active_.insert(impl);
      }
      try {
        serve_(socket);
      } catch (...) {
      }
      std::lock_guard lk(mu_);
      active_.erase(impl);
    }
  }

 private:
  // With mu_ held.
  void StartThread() {
    if (running_ >= max_threads_) return;
    try {
      pool_.start(*this);
      ++running_;
      ++starting_;
    } catch (const Poco::Exception&) {
      // No thread free yet: Poke tries again.
    }
  }

  Poco::ThreadPool& pool_;
  const int max_threads_;
  const std::size_t max_queued_;
  const Serve serve_;

  std::mutex mu_;  // guards everything below
  std::deque<Poco::Net::StreamSocket> queue_;
  std::unordered_set<DeadlineSocketImpl*> active_;  // being served; each kept alive by its thread
  int running_ = 0;
  std::size_t starting_ = 0;  // threads started that have not yet looked at the queue
  bool stopped_ = false;
};

// After a reply, how long a worker waits for the connection's next request head before it gives
// the connection back to the arrivals thread. A client that sends its next request at once (a
// burst of searches as the user types, a batch of extractions) is then served on the same thread;
// an idle worker is held no longer than this.
constexpr std::chrono::microseconds kNextHeadWait{1000};

}  // namespace

class Server::Parts {
 public:
  Parts(const std::string& pool_name, Poco::Net::ServerSocket socket, Poco::Net::HTTPRequestHandlerFactory::Ptr routes,
        const ServerSizes& sizes, Clients clients)
      : pool_(MakePool(pool_name, sizes)), params_(new Poco::Net::HTTPServerParams), routes_(std::move(routes)) {
    params_->setMaxThreads(sizes.max_threads);
    params_->setMaxQueued(sizes.max_queued);
    if (sizes.thread_idle_seconds) params_->setThreadIdleTime(Poco::Timespan(*sizes.thread_idle_seconds, 0));
    if (sizes.request_timeout_seconds) params_->setTimeout(Poco::Timespan(*sizes.request_timeout_seconds, 0));
    params_->setKeepAlive(true);
    if (sizes.keep_alive_seconds) params_->setKeepAliveTimeout(Poco::Timespan(*sizes.keep_alive_seconds, 0));
    body_.base = sizes.body_base_timeout;
    body_.min_bytes_per_second = sizes.body_min_bytes_per_second;

    workers_ = std::make_unique<Workers>(*pool_, sizes.max_threads, static_cast<std::size_t>(sizes.max_queued),
                                         [this](const Poco::Net::StreamSocket& s) { Serve(s); });
    limits_.head = sizes.head_timeout;
    limits_.keep_alive = std::chrono::milliseconds(params_->getKeepAliveTimeout().totalMilliseconds());
    limits_.max_waiting = sizes.max_waiting;
    Arrivals::Filter filter;
    if (clients == Clients::kSameUser) {
      filter = [same_user = std::make_shared<SameUserFilter>(::geteuid())](const Poco::Net::StreamSocket& s) {
        return same_user->accept(s);
      };
    }
    arrivals_ = std::make_unique<Arrivals>(
        pool_name.substr(0, 12) + "-in", std::move(socket), limits_, std::move(filter),
        [this](const Poco::Net::StreamSocket& s) { workers_->Enqueue(s); }, [this] { workers_->Poke(); });
  }

  ~Parts() {
    arrivals_->Stop();
    workers_->Stop(/*abort=*/false);
    pool_->joinAll();
  }

  void Start() { arrivals_->Start(); }

  void StopAll() {
    arrivals_->Stop();
    workers_->Stop(/*abort=*/true);
  }

 private:
  // Serves the connection's request, and its next ones while they come at once (see
  // kNextHeadWait) and no other connection waits for a worker; then gives it back. No cap on the
  // requests in a row: while workers are free it would only send a busy connection the long way
  // round now and then, and each such trip showed in the tail of its latency.
  void Serve(const Poco::Net::StreamSocket& socket) {
    auto* impl = dynamic_cast<DeadlineSocketImpl*>(socket.impl());
    for (;;) {
      if (!ServeOneRequest(socket, params_, *routes_, body_)) return;
      const auto replied = std::chrono::steady_clock::now();
      if (!workers_->MayKeep()) return arrivals_->WaitForNext(socket, replied);
      const NextHead next = WaitBrieflyForNextHead(*impl, kNextHeadWait, limits_.max_head_bytes);
      if (next.outcome == NextHead::Outcome::kClosed) return;
      if (next.outcome == NextHead::Outcome::kLater) return arrivals_->WaitForNext(socket, replied, next.began);
      impl->SetDeadline(*next.began + limits_.head);
    }
  }

  std::unique_ptr<Poco::ThreadPool> pool_;  // outlives the workers, which run on it
  Poco::Net::HTTPServerParams::Ptr params_;
  Poco::Net::HTTPRequestHandlerFactory::Ptr routes_;
  BodyLimits body_;
  ArrivalLimits limits_;
  std::unique_ptr<Workers> workers_;
  std::unique_ptr<Arrivals> arrivals_;
};

Server::Server(const std::string& pool_name, Poco::Net::ServerSocket socket,
               Poco::Net::HTTPRequestHandlerFactory::Ptr routes, const ServerSizes& sizes, Clients clients)
    : parts_(std::make_unique<Parts>(pool_name, std::move(socket), std::move(routes), sizes, clients)) {}

Server::~Server() = default;

void Server::Start() { parts_->Start(); }

void Server::StopAll() { parts_->StopAll(); }

}  // namespace quorvel::http
