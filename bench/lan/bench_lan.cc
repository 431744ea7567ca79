// "/remote/search" of the LAN server against "/search" of the local API on the same generated
// index (default 1,000,000 rows; QUORVEL_LAN_ROWS changes that), eight clients at once, each on
// its own kept-alive connection (QUORVEL_LAN_REQUESTS searches per client, default 30). Both
// search the same folder: the LAN caller's permitted folder is the folder the local searches
// name in "dirs". lan_vs_local is the LAN rate divided by the local rate: the cost of admission,
// permits and the rights stamped on each result.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

#include "bean/search_info.h"
#include "global/in_flight.h"
#include "global/ocr.h"
#include "global/permit/permit_ips.h"
#include "global/permit/permit_list.h"
#include "search/fileindex/common_index.h"
#include "server/lan/controller/deps.h"
#include "server/lan/lan_server.h"
#include "server/local/controller/deps.h"
#include "server/local/local_server.h"
#include "server/local/route_table.h"
#include "support/index/index_generator.h"
#include "support/measure/env.h"
#include "support/measure/quiet_stdout.h"
#include "util/fields/json.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorvel::bean::SearchInfo;
using quorvel::bench::FromEnv;

constexpr int kClients = 8;
constexpr int kLanPort = 35990;
const std::string kShared = "/home/user";  // every generated id lies here

quorvel::bench::GeneratedIndex& Index() {
  return quorvel::bench::SharedIndex([] {
    quorvel::bench::IndexShape shape;
    shape.rows = FromEnv("QUORVEL_LAN_ROWS", shape.rows);
    shape.text_rows = shape.rows / 10;
    return shape;
  });
}

// By name, by folder, by content with a fragment; the local ones name the shared folder.
std::vector<std::string> Bodies(bool local) {
  std::vector<SearchInfo> mix(3);
  mix[0].FileName = "report";
  mix[1].FolderKeyword = "Projects";
  mix[2].Keyword = "budget";
  mix[2].ShowAbstract = true;
  std::vector<std::string> bodies;
  for (auto& r : mix) {
    r.FileCati = quorvel::bench::AllCategories();
    if (local) r.Dirs = {kShared + "/"};
    bodies.push_back(quorvel::fields::DumpJson(quorvel::fields::ToJson(r)));
  }
  return bodies;
}

// The parts both servers use, over the shared index's stores; built once.
class Parts {
 public:
  static Parts& Get() {
    static Parts parts(Index().stores());
    return parts;
  }
  const quorvel::server::local::controller::Deps& ApiDeps() const { return api_; }
  quorvel::server::lan::LanServer::Deps LanDeps() {
    return {.handlers = lan_,
            .permits = permits_,
            .ips = ips_,
            .in_flight = in_flight_,
            .config = table_,
            .remote_port = std::to_string(kLanPort),
            .host = "127.0.0.1",
            .local_ips = {},
            .clock = quorvel::RealClock()};
  }

 private:
  explicit Parts(const quorvel::datastore::Stores& stores)
      : table_(stores.ConfigStore()),
        setup_(table_),
        index_(quorvel::fileindex::CommonIndex::Deps{{stores, in_flight_, quorvel::RealClock()}, table_, setup_,
                                                     queues_, start_}),
        api_{stores, table_, setup_, index_, start_, hashing_, {}, ocr_flags_, {}},
        lan_{stores, table_, setup_, permits_, {}, {}} {
    (void)permits_.AddPermit({"Bench", "bench", "pw", kShared, true, true, true, false});
  }

  quorvel::config::ConfigTable table_;
  quorvel::config::Setup setup_;
  quorvel::global::InFlightRequests in_flight_;
  quorvel::global::StartSignal start_;
  quorvel::global::OcrFlags ocr_flags_;  // no route measured here reads it
  quorvel::fileindex::IndexQueues queues_;
  quorvel::fileindex::CommonIndex index_;  // its task does not run
  quorvel::service::DuplicateHashing hashing_;
  quorvel::permit::PermitList permits_;
  quorvel::permit::PermitIpList ips_;
  quorvel::server::local::controller::Deps api_;
  quorvel::server::lan::controller::Deps lan_;
};

using quorvel::bench::QuietStdout;

// Requests per second of kClients clients each making `each` searches on port.
double Rate(benchmark::State& state, int port, const std::string& uri, const std::vector<std::string>& bodies,
            bool with_credentials) {
  std::vector<std::unique_ptr<Poco::Net::HTTPClientSession>> sessions;
  for (int c = 0; c < kClients; ++c) {
    sessions.push_back(std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", static_cast<Poco::UInt16>(port)));
    sessions.back()->setKeepAlive(true);
    sessions.back()->setTimeout(Poco::Timespan(120, 0));
  }
  const int each = static_cast<int>(FromEnv("QUORVEL_LAN_REQUESTS", 30));
  std::once_flag failed;
  QuietStdout quiet;
  const auto started = Clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      for (int i = 0; i < each; ++i) {
        Poco::Net::HTTPRequest request("POST", uri, Poco::Net::HTTPMessage::HTTP_1_1);
        const std::string& body = bodies[static_cast<std::size_t>(c + i) % bodies.size()];
        request.setContentLength64(static_cast<Poco::Int64>(body.size()));
        request.setKeepAlive(true);
        if (with_credentials) {
          request.set("Username", "bench");
          request.set("Password", "pw");
        }
        sessions[c]->sendRequest(request) << body;
        Poco::Net::HTTPResponse response;
        std::string reply;
        Poco::StreamCopier::copyToString(sessions[c]->receiveResponse(response), reply);
        if (response.getStatus() != 200 || reply.find("\"status\":\"success\"") == std::string::npos)
          std::call_once(failed, [&] { state.SkipWithError("a search failed"); });
        benchmark::DoNotOptimize(reply);
      }
    });
  for (auto& t : clients) t.join();
  return kClients * each / std::chrono::duration<double>(Clock::now() - started).count();
}

double local_rate = 0;

void BM_LocalSearch(benchmark::State& state) {
  Index();
  auto server = quorvel::server::local::LocalServer::Listen(quorvel::server::local::LocalRoutes(Parts::Get().ApiDeps()));
  if (!server) {
    state.SkipWithError(server.error().text.c_str());
    return;
  }
  (*server)->Start();
  const auto bodies = Bodies(true);
  Rate(state, (*server)->Port(), "/search", bodies, false);  // warms the stores' pages for both cases
  for (auto _ : state) local_rate = Rate(state, (*server)->Port(), "/search", bodies, false);
  state.counters["req_per_s"] = local_rate;
}

void BM_RemoteSearch(benchmark::State& state) {
  Index();
  quorvel::server::lan::LanServer server(Parts::Get().LanDeps());
  server.StartInTask();
  while (!server.Listening() && server.StartErr().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!server.Listening()) {
    state.SkipWithError(server.StartErr().c_str());
    return;
  }
  const auto bodies = Bodies(false);
  double rate = 0;
  for (auto _ : state) rate = Rate(state, kLanPort, "/remote/search", bodies, true);
  state.counters["req_per_s"] = rate;
  if (local_rate > 0) state.counters["lan_vs_local"] = rate / local_rate;
}

}  // namespace

BENCHMARK(BM_LocalSearch)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RemoteSearch)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
