// "/search" over HTTP against the same searches called in-process, on the generated index of the
// search benchmark (default 1,000,000 rows; QUORVEL_LOCALAPI_ROWS changes that). Each way runs
// with one client and with eight at once, each client on its own kept-alive connection, over the
// same searches (QUORVEL_LOCALAPI_REQUESTS per client of the eight, default 60; the one client
// makes all of them). Each case reports requests per second and the median and 95th-percentile
// latency and p95_over_median; the eight-client cases also vs_one_client, their rate divided by
// the one client's (goal: at least 6). http_cost is the in-process rate divided by the HTTP rate
// with as many clients: the cost of the HTTP layer (server, JSON decoding and encoding, request
// log; goal: under 1.2). A last case measures the service's resident memory around 100 searches
// that ask for more rows than the page maximum.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>
#include <nlohmann/json.hpp>

#include "bean/search_info.h"
#include "search/fileindex/common_index.h"
#include "server/local/controller/deps.h"
#include "server/local/local_server.h"
#include "server/local/route_table.h"
#include "service/search.h"
#include "support/index/index_generator.h"
#include "support/search_mix.h"
#include "support/measure/env.h"
#include "support/measure/quiet_stdout.h"
#include "support/post_json.h"
#include "util/fields/json.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorvel::bean::SearchInfo;
using quorvel::bench::FromEnv;

constexpr int kManyClients = 8;

quorvel::bench::GeneratedIndex& Index() {
  static quorvel::bench::GeneratedIndex& index = [] () -> quorvel::bench::GeneratedIndex& {
    auto& made = quorvel::bench::SharedIndex([] {
      quorvel::bench::IndexShape shape;
      shape.rows = FromEnv("QUORVEL_LOCALAPI_ROWS", shape.rows);
      shape.text_rows = shape.rows / 10;
      return shape;
    });
    // Searches take their candidates from the name lists once read, as in the service.
    for (const std::string& cati : quorvel::bench::AllCategories()) made.stores().StoreOf(cati).WaitNameListRead();
    return made;
  }();
  return index;
}

struct Outcome {
  double requests_per_second = 0;
  double median_ms = 0;
  double p95_ms = 0;
  // The largest p95/median of one kind of search alone: the kinds differ by more than 3 times
  // even one at a time, so only this shows the waiting that concurrency adds.
  double kind_p95_over_median = 0;
};

int Requests() { return static_cast<int>(FromEnv("QUORVEL_LOCALAPI_REQUESTS", 60)); }

struct Spread {
  double median = 0;
  double p95 = 0;
};

Spread SpreadOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
  return {at(0.5), at(0.95)};
}

// Runs `clients` tasks that together make the eight clients' searches (Requests() each);
// call(client, n) makes the search numbered n, of kind n % kinds, so every case makes the same
// searches.
Outcome RunClients(int clients, std::size_t kinds, const std::function<void(int, int)>& call) {
  const int total = kManyClients * Requests();
  const int each = total / clients;
  std::vector<std::vector<std::pair<int, double>>> ms(static_cast<std::size_t>(clients));
  const auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      for (int i = 0; i < each; ++i) {
        const int n = c * each + i;
        const auto t0 = Clock::now();
        call(c, n);
        ms[c].emplace_back(n, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    });
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

  std::vector<double> all;
  std::vector<std::vector<double>> by_kind(kinds);
  for (const auto& m : ms)
    for (const auto& [n, took] : m) {
      all.push_back(took);
      by_kind[static_cast<std::size_t>(n) % kinds].push_back(took);
    }
  Outcome o;
  o.requests_per_second = static_cast<double>(all.size()) / seconds;
  const Spread spread = SpreadOf(std::move(all));
  o.median_ms = spread.median;
  o.p95_ms = spread.p95;
  for (auto& kind : by_kind) {
    const Spread one = SpreadOf(std::move(kind));
    o.kind_p95_over_median = std::max(o.kind_p95_over_median, one.p95 / one.median);
  }
  return o;
}

// The rates of the cases run so far, by way and number of clients.
struct Rates {
  std::map<int, double> in_process;
  std::map<int, double> over_http;
};
Rates rates;

void Report(benchmark::State& state, const Outcome& o, std::map<int, double>& way, int clients) {
  state.counters["req_per_s"] = o.requests_per_second;
  state.counters["median_ms"] = o.median_ms;
  state.counters["p95_ms"] = o.p95_ms;
  state.counters["p95_over_median"] = o.p95_ms / o.median_ms;
  state.counters["kind_p95_over_median"] = o.kind_p95_over_median;
  state.counters["index_rows"] = static_cast<double>(Index().shape().rows);
  way[clients] = o.requests_per_second;
  if (clients > 1 && way.count(1) != 0) state.counters["vs_one_client"] = o.requests_per_second / way[1];
}

// The parts that the local API's handlers use, over the shared index's stores; built once.
class ApiParts {
 public:
  static ApiParts& Get() {
    static ApiParts parts(Index().stores());
    return parts;
  }
  const quorvel::server::local::controller::Deps& Deps() const { return deps_; }
  quorvel::service::SearchDeps SearchDeps() { return {stores_, setup_}; }

 private:
  explicit ApiParts(const quorvel::datastore::Stores& stores)
      : stores_(stores),
        table_(stores.ConfigStore()),
        setup_(table_),
        index_(quorvel::fileindex::CommonIndex::Deps{{stores, in_flight_, quorvel::RealClock()}, table_, setup_,
                                                     queues_, start_}),
        deps_{stores, table_, setup_, index_, start_, hashing_, {}, ocr_flags_, {}} {}

  const quorvel::datastore::Stores& stores_;
  quorvel::config::ConfigTable table_;
  quorvel::config::Setup setup_;
  quorvel::global::InFlightRequests in_flight_;
  quorvel::global::StartSignal start_;
  quorvel::fileindex::IndexQueues queues_;
  quorvel::fileindex::CommonIndex index_;  // its task does not run: no index run is asked for
  quorvel::service::DuplicateHashing hashing_;
  quorvel::global::OcrFlags ocr_flags_;  // no route measured here reads it
  quorvel::server::local::controller::Deps deps_;
};

void BM_SearchInProcess(benchmark::State& state) {
  Index();
  const auto mix = quorvel::bench::SearchMix();
  const int clients = static_cast<int>(state.range(0));
  Outcome o;
  for (auto _ : state) {
    o = RunClients(clients, mix.size(), [&](int, int n) {
      SearchInfo request = mix[static_cast<std::size_t>(n) % mix.size()];
      auto found = quorvel::service::ComplexSearch(ApiParts::Get().SearchDeps(), request, request.FileCati);
      benchmark::DoNotOptimize(found);
    });
  }
  Report(state, o, rates.in_process, clients);
}

using quorvel::bench::QuietStdout;

// The local API over the shared index, serving; null (the case skipped) when it cannot listen.
std::unique_ptr<quorvel::server::local::LocalServer> StartApi(benchmark::State& state) {
  Index();
  auto server =
      quorvel::server::local::LocalServer::Listen(quorvel::server::local::LocalRoutes(ApiParts::Get().Deps()));
  if (!server) {
    state.SkipWithError(server.error().text.c_str());
    return nullptr;
  }
  (*server)->Start();
  return std::move(*server);
}

void BM_SearchOverHttp(benchmark::State& state) {
  auto server = StartApi(state);
  if (!server) return;
  const auto port = static_cast<Poco::UInt16>(server->Port());

  std::vector<std::string> bodies;
  for (const auto& r : quorvel::bench::SearchMix())
    bodies.push_back(quorvel::fields::DumpJson(quorvel::fields::ToJson(r)));
  const int clients = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<Poco::Net::HTTPClientSession>> sessions;
  for (int c = 0; c < clients; ++c) {
    sessions.push_back(std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", port));
    sessions.back()->setKeepAlive(true);
    sessions.back()->setTimeout(Poco::Timespan(120, 0));
  }

  Outcome o;
  std::once_flag failed;
  for (auto _ : state) {
    QuietStdout quiet;
    o = RunClients(clients, bodies.size(), [&](int c, int n) {
      const std::string& body = bodies[static_cast<std::size_t>(n) % bodies.size()];
      Poco::Net::HTTPResponse response;
      const std::string reply = quorvel::bench::PostJson(*sessions[c], "/search", body, response);
      if (response.getStatus() != 200) std::call_once(failed, [&] { state.SkipWithError("a search failed"); });
      benchmark::DoNotOptimize(reply);
    });
  }
  Report(state, o, rates.over_http, clients);
  if (rates.in_process.count(clients) != 0)
    state.counters["http_cost"] = rates.in_process[clients] / o.requests_per_second;
}

// Resident memory now, in MiB (VmRSS of /proc/self/status).
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The service's resident memory around 100 searches that each ask for far more rows than the
// page maximum ("count" 99999999999; answered with the maximum, by default 1,000), over HTTP,
// four clients at once. The server runs in this process, so these are the service's figures
// (plus the clients' replies in flight): rss_before_mib, rss_peak_mib (sampled every 5 ms while
// the searches run) and rss_after_mib. Goal: under 500 MB.
void BM_MemoryAfterMaxCountSearches(benchmark::State& state) {
  auto server = StartApi(state);
  if (!server) return;
  const auto port = static_cast<Poco::UInt16>(server->Port());
  SearchInfo wide;
  wide.FileCati = quorvel::bench::AllCategories();
  wide.Count = "99999999999";
  const std::string body = quorvel::fields::DumpJson(quorvel::fields::ToJson(wide));

  constexpr int kSearchClients = 4;
  constexpr int kSearches = 100;
  double before = 0, peak = 0, after = 0, rows = 0;
  for (auto _ : state) {
    QuietStdout quiet;
    before = ResidentMiB();
    std::atomic<bool> done = false;
    std::thread sampler([&] {
      while (!done) {
        peak = std::max(peak, ResidentMiB());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    std::atomic<int> next = 0;
    std::atomic<std::size_t> last_rows = 0;
    std::vector<std::thread> clients;
    for (int c = 0; c < kSearchClients; ++c)
      clients.emplace_back([&] {
        Poco::Net::HTTPClientSession session("127.0.0.1", port);
        session.setKeepAlive(true);
        session.setTimeout(Poco::Timespan(300, 0));
        while (next++ < kSearches) {
          Poco::Net::HTTPResponse response;
          const std::string reply = quorvel::bench::PostJson(session, "/search", body, response);
          last_rows = nlohmann::json::parse(reply)["data"].size();
        }
      });
    for (auto& t : clients) t.join();
    done = true;
    sampler.join();
    peak = std::max(peak, ResidentMiB());
    after = ResidentMiB();
    rows = static_cast<double>(last_rows);
  }
  state.counters["rss_before_mib"] = before;
  state.counters["rss_peak_mib"] = peak;
  state.counters["rss_after_mib"] = after;
  state.counters["rows_per_reply"] = rows;
  state.counters["index_rows"] = static_cast<double>(Index().shape().rows);
}

BENCHMARK(BM_SearchInProcess)->ArgName("clients")->Arg(1)->Arg(kManyClients)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchOverHttp)->ArgName("clients")->Arg(1)->Arg(kManyClients)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryAfterMaxCountSearches)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
