// The cost of our HTTP server per request, apart from any route's work: small JSON POSTs on
// kept-alive connections, answered by a route that reads the body and sends a 2 KiB reply, with
// one client and with eight at once. Side by side in the same run:
//  - "poco": Poco's own HTTPServer with the same route, which keeps each kept-alive connection
//    on one thread for its whole life (no hand-off between requests, and no head deadline);
//  - "floor": the same request and reply bytes over a bare loopback connection, read and written
//    by one thread per connection without any HTTP parsing: what the loopback itself costs.
// The route answers at once, or after 1 ms of busy work (work_us), as a quick search would.
// Each case reports req_per_s, median_us and p95_us, and vs_poco / vs_floor (our median over
// theirs, same number of clients). QUORVEL_HTTP_REQUESTS sets the requests of each case
// (default 20,000, shared among the clients).
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/StreamCopier.h>

#include "support/measure/env.h"
#include "util/http/exchange.h"
#include "util/http/server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kManyClients = 8;
const std::string kRequestBody = R"({"file_name":"report","file_cati":["doc","pic","video","music","others"],"page":1})";
const std::string kReplyBody(2048, 'r');


// How long the route works on each request, busy as a search is: set by each case.
std::atomic<int> route_work_us{0};

void Work(std::chrono::microseconds how_long) {
  const auto end = Clock::now() + how_long;
  while (Clock::now() < end) {
  }
}

// The requests of a case: a tenth as many when the route works 1 ms on each.
int Requests() {
  const auto all = quorvel::bench::FromEnv("QUORVEL_HTTP_REQUESTS", 20000);
  return static_cast<int>(route_work_us.load() > 0 ? all / 10 : all);
}

class SmallReply final : public Poco::Net::HTTPRequestHandler {
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) override {
    std::string body;
    quorvel::http::ReadBodyUpTo(req, 1 << 20, body);
    Work(std::chrono::microseconds(route_work_us.load()));
    quorvel::http::SendReply(resp, 200, "application/json", kReplyBody);
  }
};

class SmallRoutes final : public Poco::Net::HTTPRequestHandlerFactory {
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
    return new SmallReply;
  }
};

// The same sizes as the local API's server.
quorvel::http::ServerSizes LocalSizes() {
  return {.min_threads = 4,
          .max_threads = 64,
          .max_queued = 512,
          .thread_idle_seconds = 10,
          .request_timeout_seconds = 30,
          .keep_alive_seconds = 5};
}

// A server of one kind listening on 127.0.0.1 on a port of its own.
class Running {
 public:
  virtual ~Running() = default;
  virtual int Port() const = 0;
};

class Ours final : public Running {
 public:
  Ours() {
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    port_ = socket.address().port();
    server_ = std::make_unique<quorvel::http::Server>("bench-http", socket, new SmallRoutes, LocalSizes());
    server_->Start();
  }
  int Port() const override { return port_; }

 private:
  int port_ = 0;
  std::unique_ptr<quorvel::http::Server> server_;
};

class PocoServer final : public Running {
 public:
  PocoServer() {
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    port_ = socket.address().port();
    auto* params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(64);
    params->setMaxQueued(512);
    params->setKeepAlive(true);
    pool_ = std::make_unique<Poco::ThreadPool>("bench-poco", 4, 64);
    server_ = std::make_unique<Poco::Net::HTTPServer>(new SmallRoutes, *pool_, socket, params);
    server_->start();
  }
  ~PocoServer() override { server_->stopAll(true); }
  int Port() const override { return port_; }

 private:
  int port_ = 0;
  std::unique_ptr<Poco::ThreadPool> pool_;
  std::unique_ptr<Poco::Net::HTTPServer> server_;
};

// Reads until `bytes` have come; false at the end of the connection.
bool ReadFully(int fd, std::string& buf, std::size_t bytes) {
  char chunk[8192];
  while (buf.size() < bytes) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
  }
  return true;
}

// Answers each request of known length with the reply bytes, a thread per connection.
class Floor final : public Running {
 public:
  Floor(std::size_t request_bytes, std::string reply) : request_bytes_(request_bytes), reply_(std::move(reply)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("floor: cannot listen");
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~Floor() override {
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    for (auto& t : servers_) t.join();
    for (int fd : fds_) ::close(fd);
    ::close(listen_fd_);
  }
  int Port() const override { return port_; }

 private:
  void Accept() {
    for (;;) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      fds_.push_back(fd);
      servers_.emplace_back([this, fd] {
        for (;;) {
          std::string in;
          if (!ReadFully(fd, in, request_bytes_)) return;
          Work(std::chrono::microseconds(route_work_us.load()));
          if (::send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL) <= 0) return;
        }
      });
    }
  }

  const std::size_t request_bytes_;
  const std::string reply_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<int> fds_;  // only the acceptor adds, before the destructor reads
  std::vector<std::thread> servers_;
};

// One request as the desktop interface sends it, and its reply read whole.
void PostOnSession(Poco::Net::HTTPClientSession& session) {
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/search", Poco::Net::HTTPMessage::HTTP_1_1);
  request.setContentType("application/json");
  request.setContentLength64(static_cast<Poco::Int64>(kRequestBody.size()));
  request.setKeepAlive(true);
  session.sendRequest(request) << kRequestBody;
  Poco::Net::HTTPResponse response;
  std::string reply;
  Poco::StreamCopier::copyToString(session.receiveResponse(response), reply);
  if (response.getStatus() != 200 || reply.size() != kReplyBody.size()) throw std::runtime_error("bad reply");
}

struct Outcome {
  double requests_per_second = 0;
  double median_us = 0;
  double p95_us = 0;
};

// Runs `clients` threads that make Requests() calls together; call(client) makes one.
Outcome RunClients(int clients, const std::function<std::function<void()>(int)>& client_of) {
  const int each = Requests() / clients;
  std::vector<std::vector<double>> us(static_cast<std::size_t>(clients));
  std::vector<std::function<void()>> calls;
  for (int c = 0; c < clients; ++c) calls.push_back(client_of(c));
  const auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      for (int i = 0; i < each; ++i) {
        const auto t0 = Clock::now();
        calls[c]();
        us[c].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      }
    });
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::vector<double> all;
  for (const auto& u : us) all.insert(all.end(), u.begin(), u.end());
  std::sort(all.begin(), all.end());
  auto at = [&](double q) { return all[std::min(all.size() - 1, static_cast<std::size_t>(q * all.size()))]; };
  return {static_cast<double>(all.size()) / seconds, at(0.5), at(0.95)};
}

// Medians of the cases run so far, by server, number of clients and the route's work.
std::map<std::tuple<std::string, int, int>, double> medians;

// Each case's arguments: clients, and the route's work per request in microseconds.
int Clients(const benchmark::State& state) { return static_cast<int>(state.range(0)); }
void SetRouteWork(const benchmark::State& state) { route_work_us = static_cast<int>(state.range(1)); }

void Report(benchmark::State& state, const std::string& kind, const Outcome& o) {
  const int clients = Clients(state);
  const int work = route_work_us.load();
  state.counters["req_per_s"] = o.requests_per_second;
  state.counters["median_us"] = o.median_us;
  state.counters["p95_us"] = o.p95_us;
  medians[{kind, clients, work}] = o.median_us;
  if (kind == "ours") {
    for (const char* peer : {"poco", "floor"})
      if (medians.count({peer, clients, work}) != 0)
        state.counters[std::string("vs_") + peer] = o.median_us / medians[{peer, clients, work}];
  }
}

void RunHttp(benchmark::State& state, const std::string& kind, const Running& server) {
  const int clients = Clients(state);
  std::vector<std::unique_ptr<Poco::Net::HTTPClientSession>> sessions;
  for (int c = 0; c < clients; ++c) {
    sessions.push_back(std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", server.Port()));
    sessions.back()->setKeepAlive(true);
    sessions.back()->setTimeout(Poco::Timespan(60, 0));
  }
  Outcome o;
  for (auto _ : state)
    o = RunClients(clients, [&](int c) { return [&, c] { PostOnSession(*sessions[c]); }; });
  Report(state, kind, o);
}

void BM_Floor(benchmark::State& state) {
  // The request as Poco's client writes it, and a reply head like ours.
  const std::string request = "POST /search HTTP/1.1\r\nHost: 127.0.0.1:1\r\nContent-Type: application/json\r\n"
                              "Content-Length: " + std::to_string(kRequestBody.size()) +
                              "\r\nConnection: Keep-Alive\r\n\r\n" + kRequestBody;
  const std::string reply = "HTTP/1.1 200 OK\r\nDate: Fri, 18 Dec 2026 09:00:00 GMT\r\nConnection: Keep-Alive\r\n"
                            "Content-Type: application/json\r\nContent-Length: " + std::to_string(kReplyBody.size()) +
                            "\r\n\r\n" + kReplyBody;
  SetRouteWork(state);
  Floor floor(request.size(), reply);
  const int clients = Clients(state);
  std::vector<int> fds;
  for (int c = 0; c < clients; ++c) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(floor.Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      state.SkipWithError("floor: cannot connect");
      return;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fds.push_back(fd);
  }
  Outcome o;
  for (auto _ : state)
    o = RunClients(clients, [&](int c) {
      return [&, fd = fds[static_cast<std::size_t>(c)]] {
        // Head and body in two writes, as Poco's client sends them.
        const std::size_t head = request.size() - kRequestBody.size();
        ::send(fd, request.data(), head, MSG_NOSIGNAL);
        ::send(fd, request.data() + head, kRequestBody.size(), MSG_NOSIGNAL);
        std::string in;
        if (!ReadFully(fd, in, reply.size())) throw std::runtime_error("floor: connection ended");
      };
    });
  for (int fd : fds) ::close(fd);
  Report(state, "floor", o);
}

void BM_Poco(benchmark::State& state) {
  SetRouteWork(state);
  PocoServer server;
  RunHttp(state, "poco", server);
}

void BM_Ours(benchmark::State& state) {
  SetRouteWork(state);
  Ours server;
  RunHttp(state, "ours", server);
}

BENCHMARK(BM_Floor)->ArgNames({"clients", "work_us"})->ArgsProduct({{1, kManyClients}, {0, 1000}})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Poco)->ArgNames({"clients", "work_us"})->ArgsProduct({{1, kManyClients}, {0, 1000}})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours)->ArgNames({"clients", "work_us"})->ArgsProduct({{1, kManyClients}, {0, 1000}})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
