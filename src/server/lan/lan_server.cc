/*
 * Serves the shared folders to other machines: InitRemoteHttp loads the permits and may start a
 * task, in which StartRemoteHttp binds the port, starts the HTTP server and sleeps on closed_cv_
 * until Stop wakes it. The factory gives each request a LanRequestHandler, which checks the
 * headers, admits the caller, finds the route and runs the handler, with one recovery for handlers
 * and another around the rest. Shared joins the two sides: handlers raise its active count and
 * read closing, while Stop sets closing, waits for the count to fall and closes the server.
 */
#include "server/lan/lan_server.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <exception>
#include <istream>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include "global/permit/stored.h"
#include "server/lan/admission.h"
#include "server/lan/controller/reply.h"
#include "server/lan/error_handler.h"
#include "server/lan/lan_routes.h"
#include "server/lan/messages.h"
#include "service/config/keys.h"
#include "util/common/ipv4.h"
#include "util/common/machine_addrs.h"
#include "util/common/spawn.h"
#include "util/http/exchange.h"
#include "util/http/listener.h"
#include "util/http/request_checks.h"
#include "util/http/request_log.h"
#include "util/http/server.h"
#include "util/log/log.h"

namespace quorvel::server::lan {

// Each start makes its own, held jointly by current_, the factory and the handlers, so closing one
// serving does not mark the next as closing.
struct LanServer::Shared {
  const controller::Deps& handlers;
  Admission admission;
  global::InFlightRequests& in_flight;
  std::atomic<int> active{0};         // requests being served, admitted or not
  std::atomic<bool> closing{false};   // a stop is waiting for the requests in progress
  http::Server* server = nullptr;     // alive while serving; under LanServer::mu_
  bool closed = false;                // under LanServer::mu_
};

namespace {

using Poco::Net::HTTPRequestHandler;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

// Downloads and uploads hold a thread each for as long as they last.
const http::ServerSizes kSizes{.min_threads = 2,
                               .max_threads = 32,
                               .max_queued = 128,
                               .thread_idle_seconds = 10,
                               .request_timeout_seconds = 60,
                               .keep_alive_seconds = 5,
                               .head_timeout = std::chrono::seconds(5),
                               .body_base_timeout = std::chrono::seconds(10),
                               .body_min_bytes_per_second = 256 << 10,
                               .max_waiting = 256};

// Adds one to a counter for as long as it lives.
class Count {
 public:
  explicit Count(std::atomic<int>& n) : n_(n) { ++n_; }
  ~Count() { --n_; }
  // A copy would lower the counter twice for one raise.
  Count(const Count&) = delete;
  Count& operator=(const Count&) = delete;

 private:
  std::atomic<int>& n_;
};

// Holds the in-flight count up for one scope, so that it falls again whether the request ends by
// return or by exception.
class InFlight {
 public:
  explicit InFlight(global::InFlightRequests& requests) : requests_(requests) { requests_.ReqNumIncrease(); }
  ~InFlight() { requests_.ReqNumDecrease(); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  global::InFlightRequests& requests_;
};

// A reply that leaves the body unread: read and drop it, then close the connection.
void LeaveBody(HTTPServerRequest& req, HTTPServerResponse& resp) {
  if (http::HasBody(req)) http::DropBody(req);
  resp.setKeepAlive(false);
}

// A handler that needs no body (the ping) leaves it unread: read the rest now, so that it is
// not taken for the next request of the connection, or close the connection after a long one.
void FinishBody(HTTPServerRequest& req, HTTPServerResponse& resp) {
  if (!http::HasBody(req)) return;
  constexpr std::streamsize kMaxLeftover = 1 << 20;
  try {
    std::istream& in = req.stream();
    char buffer[16 << 10];
    std::streamsize left = kMaxLeftover;
    // The last, short read fails the stream but still yields bytes, so gcount decides. A body of
    // exactly 1 MiB brings left to 0 in 64 full reads and leaves the connection open; one byte
    // more makes it -1 and closes it.
    while (in.read(buffer, sizeof buffer), in.gcount() > 0) {
      left -= in.gcount();
      if (left < 0) break;
    }
    if (left < 0 || in.bad()) resp.setKeepAlive(false);
  } catch (...) {
    resp.setKeepAlive(false);
  }
}

class LanRequestHandler final : public HTTPRequestHandler {
 public:
  explicit LanRequestHandler(std::shared_ptr<LanServer::Shared> shared) : shared_(std::move(shared)) {}

  void handleRequest(HTTPServerRequest& req, HTTPServerResponse& resp) override {
    const auto start = std::chrono::steady_clock::now();
    // Raised before Serve looks at closing, while Stop sets closing before it reads the count: a
    // request either sees the stop or is waited for. The count falls only after the log line.
    const Count active(shared_->active);
    const http::Target target = http::SplitTarget(req.getURI());
    int status = 500;
    try {
      status = Serve(req, resp, target);
    } catch (...) {
      status = Recover(resp);
    }
    http::WriteRequestLog(http::RequestLogLine(std::time(nullptr), status, std::chrono::steady_clock::now() - start,
                                               req.clientAddress().host().toString(), req.getMethod(), target.path));
  }

 private:
  int Serve(HTTPServerRequest& req, HTTPServerResponse& resp, const http::Target& target) {
    if (shared_->closing) {
      LeaveBody(req, resp);
      http::SendReply(resp, 503, "text/plain", msg::kShuttingDown);
      return 503;
    }
    // Comes before GetUserInfo, so that no credentials are taken from a request refused here.
    if (const auto refusal = http::CheckSingleHeaders(req)) {
      http::SendRefusal(req, resp, *refusal);
      return refusal->status;
    }
    const controller::Credentials credentials = controller::GetUserInfo(req, target.query);
    controller::LanRequest request{req, resp, target.query, credentials.username, credentials.password};
    const std::string client = common::UnmappedIPv4(req.clientAddress().host().toString());
    // Null means admitted; otherwise the text serves as both name and message of the refusal. The
    // route is looked up only afterwards, so a refused caller does not learn from a 404 which
    // paths exist.
    if (const char* refused = Admit(shared_->admission, credentials, client)) {
      LeaveBody(req, resp);
      return controller::SendFail(request, 200, refused, refused);
    }

    // Placed after the admission, so that refused requests do not hold up indexing. It lasts to
    // the end of Serve, the reading of a leftover body included.
    const InFlight in_flight(shared_->in_flight);
    const controller::Handler handler = FindLanRoute(req.getMethod(), target.path);
    if (handler == nullptr) {
      LeaveBody(req, resp);
      http::SendReply(resp, 404, "text/plain", msg::kNotFound);
      return 404;
    }
    int status = 0;
    try {
      status = handler(shared_->handlers, request);
    } catch (...) {
      // Caught here rather than in handleRequest, so that the failure gets the JSON reply and
      // FinishBody still runs.
      status = ErrorHandlerHTTP(resp, std::current_exception());
    }
    FinishBody(req, resp);
    return status;
  }

  // A failure outside the handlers: status 500 when nothing was sent yet.
  static int Recover(HTTPServerResponse& resp) {
    resp.setKeepAlive(false);
    if (resp.sent()) return 500;
    // The client may be gone by now; a failure to send is swallowed so that handleRequest still
    // writes its log line.
    try {
      http::SendReply(resp, 500, "", "");
    } catch (...) {
    }
    return 500;
  }

  std::shared_ptr<LanServer::Shared> shared_;
};

class HandlerFactory final : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  explicit HandlerFactory(std::shared_ptr<LanServer::Shared> shared) : shared_(std::move(shared)) {}
  HTTPRequestHandler* createRequestHandler(const HTTPServerRequest&) override {
    // Poco takes ownership of the handler and deletes it after the request.
    return new LanRequestHandler(shared_);
  }

 private:
  std::shared_ptr<LanServer::Shared> shared_;
};

// The whole text must be a number: "8080" gives 8080, while "80a" stops after 2 of 3 characters
// and gives -1, as do an empty text and one too large for a long.
long PortOf(const std::string& text) {
  try {
    std::size_t used = 0;
    const long port = std::stol(text, &used);
    return used == text.size() ? port : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

LanServer::LanServer(Deps deps) : deps_(std::move(deps)) {}

// The order matters: ending_ first, so that a task not yet serving gives up; then Stop, which
// wakes a serving one; then the joins. mu_ is free during the joins, because a task that ends its
// serving needs it.
LanServer::~LanServer() {
  {
    std::lock_guard lock(mu_);
    ending_ = true;
  }
  (void)Stop(std::chrono::milliseconds(0));
  std::lock_guard lock(tasks_mu_);
  tasks_.clear();  // each waits for its serving to end
}

void LanServer::InitRemoteHttp() {
  const std::string status = deps_.config.GetConfig(config::kRemoteServerStatus, config::kRemoteServerStatusDefault);
  {
    std::lock_guard lock(mu_);
    ip_list_ = deps_.local_ips ? deps_.local_ips() : common::GetLocalIP();
  }
  // Loaded before serving can start, so that the first request is already judged by the stored
  // permits.
  permit::InitRemoteAccessPermit(deps_.permits, deps_.config);
  if (status != config::kRemoteServerStatusDefault) StartInTask();
}

std::shared_future<Expected<void>> LanServer::StartInTask() {
  auto ended = std::make_shared<std::promise<Expected<void>>>();
  std::shared_future<Expected<void>> outcome = ended->get_future().share();
  std::lock_guard lock(tasks_mu_);
  tasks_.push_back(Spawn("RemoteHttp", [this, ended](std::stop_token) { ended->set_value(StartRemoteHttp()); }));
  return outcome;
}

// running_ is raised before the bind, so that a second call meanwhile returns at once. The bind
// itself runs without mu_, hence the second check before the server starts.
Expected<void> LanServer::StartRemoteHttp() {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mu_);
    if (ending_) return Fail(msg::kServerClosed);
    if (running_) return {};
    running_ = true;
    start_err_.clear();
    // If start 1 is stopped and start 2 makes this 2 before start 1 has ended, start 1 finds 2
    // instead of its own 1 and leaves running_ and start_err_ alone.
    generation = ++generation_;
  }
  // Records the end of this serving, unless a newer start has taken over meanwhile.
  auto ended = [this, generation](const std::string& error) -> Expected<void> {
    LOGE(msg::kStartError, error);
    std::lock_guard lock(mu_);
    if (generation_ == generation) {
      running_ = false;
      start_err_ = error;
    }
    return Fail(error);
  };

  Expected<http::Listener> listener = http::ListenOn(deps_.host, PortOf(deps_.remote_port));
  if (!listener) return ended(listener.error().text);
  auto shared = std::shared_ptr<Shared>(
      new Shared{deps_.handlers, Admission{deps_.permits, deps_.ips}, deps_.in_flight});
  auto server = std::make_unique<http::Server>("lan-api", listener->socket, new HandlerFactory(shared), kSizes,
                                               http::Clients::kAny);
  {
    std::unique_lock lock(mu_);
    // A stop during the bind finds no current_ and only clears running_; if a new start followed
    // it, running_ is true again and the changed generation_ tells.
    if (generation_ != generation || !running_ || ending_) {
      // The lambda locks mu_ itself, and a std::mutex cannot be locked twice by one thread.
      lock.unlock();
      return ended(msg::kServerClosed);  // stopped while binding
    }
    // Set, published and started under one lock, so that Stop finds either no server or one that
    // is running.
    shared->server = server.get();
    current_ = shared;
    server->Start();
    // Waiting releases mu_. Every serving shares closed_cv_, so each tests the flag of its own
    // Shared. The server lives in this frame, which keeps shared->server valid until then.
    closed_cv_.wait(lock, [&] { return shared->closed; });
  }
  server.reset();  // every connection was closed by the stop
  return ended(msg::kServerClosed);
}

Expected<void> LanServer::ShutdownRemoteHttp() { return Stop(kShutdownDeadline); }

// Holds mu_ throughout, the wait included, so a start or a state query made meanwhile blocks until
// the stop is over.
Expected<void> LanServer::Stop(std::chrono::milliseconds wait) {
  std::lock_guard lock(mu_);
  if (!running_) return {};
  running_ = false;
  // A start is still binding: with running_ cleared, it gives up at its second check.
  if (!current_) return {};
  const std::shared_ptr<Shared> shared = std::move(current_);
  current_.reset();
  shared->closing = true;
  const auto deadline = deps_.clock.Now() + wait;
  bool in_time = true;
  while (shared->active.load() > 0) {
    // With a wait of 0, as from the destructor, the first look already ends the loop if a request
    // is active.
    if (deps_.clock.Now() >= deadline) {
      in_time = false;
      break;
    }
    deps_.clock.SleepFor(std::chrono::milliseconds(20));
  }
  // Late requests are cut off: the port must be free for the next start either way.
  shared->server->StopAll();
  // Lets StartRemoteHttp go on to destroy its server; it can do so only once mu_ is released, when
  // StopAll has returned.
  shared->closed = true;
  closed_cv_.notify_all();
  if (!in_time) {
    LOGE(msg::kStopError, msg::kDeadlineExceeded);
    return Fail(msg::kDeadlineExceeded);
  }
  start_err_.clear();
  return {};
}

bool LanServer::Running() const {
  std::lock_guard lock(mu_);
  return running_;
}

// False during the bind, since current_ is set only as the server starts, and false again once
// Stop has taken it.
bool LanServer::Listening() const {
  std::lock_guard lock(mu_);
  return current_ != nullptr;
}

std::string LanServer::StartErr() const {
  std::lock_guard lock(mu_);
  return start_err_;
}

// Gives a copy, which is empty until InitRemoteHttp has run.
std::vector<std::string> LanServer::IPList() const {
  std::lock_guard lock(mu_);
  return ip_list_;
}

}  // namespace quorvel::server::lan
