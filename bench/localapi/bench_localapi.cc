// "/search" over HTTP against the same searches called in-process, on the generated index of the
// search benchmark (default 1,000,000 rows; QUORVEL_LOCALAPI_ROWS changes that). Eight clients
// run at once, each on its own kept-alive connection; each case reports requests per second and
// the median and 95th-percentile latency (QUORVEL_LOCALAPI_REQUESTS searches per client, default
// 30). Each store answers one query at a time, so the clients mostly wait for one another in both
// cases. http_cost is the in-process rate divided by the HTTP rate: the cost of the HTTP layer
// (server, JSON decoding and encoding, request log). A third case measures the service's resident
// memory around 100 searches that ask for more rows than the page maximum.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <nlohmann/json.hpp>

#include "bean/search_info.h"
#include "search/fileindex/common_index.h"
#include "server/local/controller/deps.h"
#include "server/local/local_server.h"
#include "server/local/route_table.h"
#include "service/search.h"
#include "support/index/index_generator.h"
#include "support/measure/env.h"
#include "support/measure/quiet_stdout.h"
#include "util/fields/json.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorvel::bean::SearchInfo;
using quorvel::bench::FromEnv;

constexpr int kClients = 8;

quorvel::bench::GeneratedIndex& Index() {
  return quorvel::bench::SharedIndex([] {
    quorvel::bench::IndexShape shape;
    shape.rows = FromEnv("QUORVEL_LOCALAPI_ROWS", shape.rows);
    shape.text_rows = shape.rows / 10;
    return shape;
  });
}

// The searches each client cycles through: by name, by folder, by content with a fragment.
std::vector<SearchInfo> Mix() {
  std::vector<SearchInfo> mix(3);
  mix[0].FileName = "report";
  mix[1].FolderKeyword = "Projects";
  mix[2].Keyword = "budget";
  mix[2].ShowAbstract = true;
  for (auto& r : mix) r.FileCati = quorvel::bench::AllCategories();
  return mix;
}

struct Outcome {
  double requests_per_second = 0;
  double median_ms = 0;
  double p95_ms = 0;
};

// Runs kClients tasks of `each` calls; call(client, i) makes one search.
Outcome RunClients(int each, const std::function<void(int, int)>& call) {
  std::vector<std::vector<double>> ms(kClients);
  const auto started = Clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      for (int i = 0; i < each; ++i) {
        const auto t0 = Clock::now();
        call(c, i);
        ms[c].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    });
  for (auto& t : clients) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

  std::vector<double> all;
  for (const auto& m : ms) all.insert(all.end(), m.begin(), m.end());
  std::sort(all.begin(), all.end());
  auto at = [&](double q) { return all[std::min(all.size() - 1, static_cast<std::size_t>(q * all.size()))]; };
  return {static_cast<double>(all.size()) / seconds, at(0.5), at(0.95)};
}

void Report(benchmark::State& state, const Outcome& o) {
  state.counters["req_per_s"] = o.requests_per_second;
  state.counters["median_ms"] = o.median_ms;
  state.counters["p95_ms"] = o.p95_ms;
  state.counters["index_rows"] = static_cast<double>(Index().shape().rows);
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

int Requests() { return static_cast<int>(FromEnv("QUORVEL_LOCALAPI_REQUESTS", 30)); }

double in_process_rate = 0;

void BM_SearchInProcess(benchmark::State& state) {
  Index();
  const auto mix = Mix();
  Outcome o;
  for (auto _ : state) {
    o = RunClients(Requests(), [&](int c, int i) {
      SearchInfo request = mix[static_cast<std::size_t>(c + i) % mix.size()];
      auto found = quorvel::service::ComplexSearch(ApiParts::Get().SearchDeps(), request, request.FileCati);
      benchmark::DoNotOptimize(found);
    });
  }
  in_process_rate = o.requests_per_second;
  Report(state, o);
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
  for (const auto& r : Mix()) bodies.push_back(quorvel::fields::DumpJson(quorvel::fields::ToJson(r)));
  std::vector<std::unique_ptr<Poco::Net::HTTPClientSession>> sessions;
  for (int c = 0; c < kClients; ++c) {
    sessions.push_back(std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", port));
    sessions.back()->setKeepAlive(true);
    sessions.back()->setTimeout(Poco::Timespan(120, 0));
  }

  Outcome o;
  std::once_flag failed;
  for (auto _ : state) {
    QuietStdout quiet;
    o = RunClients(Requests(), [&](int c, int i) {
      Poco::Net::HTTPRequest request("POST", "/search", Poco::Net::HTTPMessage::HTTP_1_1);
      const std::string& body = bodies[static_cast<std::size_t>(c + i) % bodies.size()];
      request.setContentLength64(static_cast<Poco::Int64>(body.size()));
      request.setKeepAlive(true);
      sessions[c]->sendRequest(request) << body;
      Poco::Net::HTTPResponse response;
      std::string reply;
      Poco::StreamCopier::copyToString(sessions[c]->receiveResponse(response), reply);
      if (response.getStatus() != 200) std::call_once(failed, [&] { state.SkipWithError("a search failed"); });
      benchmark::DoNotOptimize(reply);
    });
  }
  Report(state, o);
  if (in_process_rate > 0) state.counters["http_cost"] = in_process_rate / o.requests_per_second;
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
          Poco::Net::HTTPRequest request("POST", "/search", Poco::Net::HTTPMessage::HTTP_1_1);
          request.setContentLength64(static_cast<Poco::Int64>(body.size()));
          request.setKeepAlive(true);
          session.sendRequest(request) << body;
          Poco::Net::HTTPResponse response;
          std::string reply;
          Poco::StreamCopier::copyToString(session.receiveResponse(response), reply);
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

BENCHMARK(BM_SearchInProcess)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryAfterMaxCountSearches)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchOverHttp)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
