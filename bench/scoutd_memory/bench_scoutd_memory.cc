// The resident memory of the installed scoutd (a process of its own, as the user interface starts
// it) on the generated index of the search benchmark (default 1,000,000 rows;
// QUORVEL_MEMORY_ROWS changes that). scoutd is started on the data folder, left until its
// start-up work (the name lists read) is done, which is when its CPU time stops growing, and
// then serves a fixed set of searches from eight clients. Its /proc status is read at both
// points: VmHWM (peak resident), VmRSS, and the resident memory split into anonymous memory
// (RssAnon: the heap, the name lists) and mapped file pages (RssFile: SQLite maps the databases,
// so the pages it reads count as resident, once per connection that maps them; file_once_mib
// counts each page once; the kernel drops them first). anon_peak_mib is RssAnon sampled every
// 5 ms while the searches run.
//
// Side by side in the same run: the same scoutd on empty stores (the floor: the program without
// rows), and, when QUORVEL_PEER_SCOUTD_BIN names another build's installed bin folder, that
// scoutd on the same data folder.
#include <sys/types.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>

#include "bean/search_info.h"
#include "support/index/index_generator.h"
#include "support/measure/env.h"
#include "support/measure/scratch_folder.h"
#include "support/post_json.h"
#include "support/scoutd_child.h"
#include "util/fields/json.h"

namespace {

using quorvel::bean::SearchInfo;
using quorvel::bench::FromEnv;
namespace fs = std::filesystem;

constexpr int kClients = 8;
constexpr int kSearchesPerClient = 60;

// The "Key:  N kB" lines of a /proc file whose keys are wanted, in MiB.
std::map<std::string, double> ProcMiB(const std::string& path, const std::vector<std::string>& wanted) {
  std::map<std::string, double> out;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    if (std::find(wanted.begin(), wanted.end(), key) != wanted.end())
      out[key] = std::stod(line.substr(colon + 1)) / 1024.0;
  }
  return out;
}

// Where resident memory is (/proc/<pid>/status).
std::map<std::string, double> StatusMiB(pid_t pid) {
  return ProcMiB("/proc/" + std::to_string(pid) + "/status", {"VmHWM", "VmRSS", "RssAnon", "RssFile"});
}

// RssFile counts a database page once for every connection that maps it; the proportional
// count (Pss_File) counts it once.
double MappedFileOnceMiB(pid_t pid) {
  return ProcMiB("/proc/" + std::to_string(pid) + "/smaps_rollup", {"Pss_File"})["Pss_File"];
}

// User and system CPU time of the process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto end_of_name = text.rfind(')');
  if (end_of_name == std::string::npos) return 0;
  std::istringstream fields(text.substr(end_of_name + 2));
  std::string skip;
  for (int i = 3; i <= 13; ++i) fields >> skip;  // state .. cmajflt
  long user = 0, system = 0;
  fields >> user >> system;
  return user + system;
}

// Waits until the process has used (almost) no CPU for a whole second: its start-up work, the
// background read of the name lists above all, is done. Gives the seconds waited.
double WaitUntilSettled(pid_t pid) {
  const auto started = std::chrono::steady_clock::now();
  const long idle_ticks = std::max(1L, ::sysconf(_SC_CLK_TCK) / 50);  // 20 ms of CPU a second
  long last = CpuTicks(pid);
  int quiet_seconds = 0;
  while (quiet_seconds < 1 && std::chrono::steady_clock::now() - started < std::chrono::minutes(5)) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long now = CpuTicks(pid);
    quiet_seconds = now - last <= idle_ticks ? quiet_seconds + 1 : 0;
    last = now;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The fixed searches: by name (Latin and Chinese), by folder, by content with fragments, and
// a page of the largest size without a keyword.
std::vector<std::string> SearchBodies() {
  std::vector<SearchInfo> searches(5);
  searches[0].FileName = "report";
  searches[1].FileName = "会议";
  searches[2].FolderKeyword = "Projects";
  searches[3].Keyword = "budget";
  searches[3].ShowAbstract = true;
  searches[4].Count = "1000";
  std::vector<std::string> bodies;
  for (auto& s : searches) {
    s.FileCati = quorvel::bench::AllCategories();
    bodies.push_back(quorvel::fields::DumpJson(quorvel::fields::ToJson(s)));
  }
  return bodies;
}

// Eight clients, each on its own kept-alive connection, through the searches in turn; false when
// a reply was not 200.
bool RunSearches(int port) {
  const std::vector<std::string> bodies = SearchBodies();
  std::atomic<bool> ok = true;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
      session.setKeepAlive(true);
      session.setTimeout(Poco::Timespan(120, 0));
      for (int i = 0; i < kSearchesPerClient; ++i) {
        const std::string& body = bodies[static_cast<std::size_t>(c + i) % bodies.size()];
        Poco::Net::HTTPResponse response;
        quorvel::bench::PostJson(session, "/search", body, response);
        if (response.getStatus() != 200) ok = false;
      }
    });
  for (auto& t : clients) t.join();
  return ok;
}

// The generated data folder, made once and shared by every case; removed at exit.
const fs::path& FilledFolder() {
  static quorvel::bench::ScratchFolder scratch("quorvel-bench-scoutd-memory");
  static const fs::path data = [] {
    quorvel::bench::IndexShape shape;
    shape.rows = FromEnv("QUORVEL_MEMORY_ROWS", shape.rows);
    shape.text_rows = shape.rows / 10;
    quorvel::bench::FillDataFolder(scratch.path() / "data", shape);
    return scratch.path() / "data";
  }();
  return data;
}

// scoutd from bin on the data folder's stores (none: fresh empty stores), measured.
void Measure(benchmark::State& state, const std::string& bin, const fs::path* data) {
  quorvel::bench::ScratchFolder run("quorvel-bench-scoutd-run");
  if (data != nullptr) fs::create_symlink(*data, run.path() / "data");
  for (auto _ : state) {
    quorvel::bench::ScoutdChild scoutd(run.path(), {}, {}, bin);
    state.counters["settle_s"] = WaitUntilSettled(scoutd.Pid());
    const auto settled = StatusMiB(scoutd.Pid());
    const double settled_file_once = MappedFileOnceMiB(scoutd.Pid());
    double anon_peak = 0;
    std::atomic<bool> done = false;
    std::thread sampler([&] {
      while (!done) {
        anon_peak = std::max(anon_peak, StatusMiB(scoutd.Pid())["RssAnon"]);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    const bool ok = RunSearches(scoutd.Port());
    done = true;
    sampler.join();
    auto after = StatusMiB(scoutd.Pid());
    anon_peak = std::max(anon_peak, after["RssAnon"]);
    if (!ok) state.SkipWithError("a search failed");
    state.counters["settled_rss_mib"] = settled.at("VmRSS");
    state.counters["settled_anon_mib"] = settled.at("RssAnon");
    state.counters["settled_file_mib"] = settled.at("RssFile");
    state.counters["settled_file_once_mib"] = settled_file_once;
    state.counters["hwm_mib"] = after["VmHWM"];
    state.counters["rss_mib"] = after["VmRSS"];
    state.counters["anon_mib"] = after["RssAnon"];
    state.counters["file_mib"] = after["RssFile"];
    state.counters["file_once_mib"] = MappedFileOnceMiB(scoutd.Pid());
    state.counters["anon_peak_mib"] = anon_peak;
  }
}

void BM_ScoutdEmptyStores(benchmark::State& state) { Measure(state, QUORVEL_DIST "/bin", nullptr); }

void BM_ScoutdGeneratedIndex(benchmark::State& state) {
  Measure(state, QUORVEL_DIST "/bin", &FilledFolder());
  state.counters["index_rows"] = static_cast<double>(FromEnv("QUORVEL_MEMORY_ROWS", 1000000));
}

void BM_PeerScoutdGeneratedIndex(benchmark::State& state) {
  const char* peer = std::getenv("QUORVEL_PEER_SCOUTD_BIN");
  if (peer == nullptr || *peer == '\0') {
    state.SkipWithError("QUORVEL_PEER_SCOUTD_BIN not set");
    return;
  }
  Measure(state, peer, &FilledFolder());
  state.counters["index_rows"] = static_cast<double>(FromEnv("QUORVEL_MEMORY_ROWS", 1000000));
}

BENCHMARK(BM_ScoutdEmptyStores)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ScoutdGeneratedIndex)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PeerScoutdGeneratedIndex)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
