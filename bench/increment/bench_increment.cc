// The change path between index runs, with the installed programs:
// (a) watchd: 10,000 files created in a watched tree (QUORVEL_BENCH_WATCHD_FILES), as events per
//     second of watchd's CPU time until every creation is in a change-record file, beside the
//     floor of writing the same records directly (format and write one file) in this process,
//     and beside the time the creating process itself took;
// (b) scoutd with a "customize" incremental setup (flush and look-out settings at 1 second):
//     the time from a file's creation until "/search" finds its name, beside one "/search" round
//     trip. watchd looks every 10 seconds whether its interval has passed, which bounds (b).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "datastore/create_stores.h"
#include "datastore/sqlite_store.h"
#include "platform/process.h"
#include "search/fileindex/increment/watchd_args.h"
#include "support/measure/env.h"
#include "support/measure/scratch_folder.h"
#include "support/post_json.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
using quorvel::fileindex::increment::ProcessPaths;

// QUORVEL_DIST has to expand to a string literal, since it is joined to "/bin" at compile time.
const std::string kBin = QUORVEL_DIST "/bin";

// A file that doesn't exist gives an empty string, just as an empty one does. The waits below
// depend on this: they can poll for the port file or the console before either has been created.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls every 10 ms, so a measured wait can be late by about that much plus the time of one pred
// call. The last check after the deadline catches a condition that came true during the final
// sleep. The bound is tested only between calls, so a slow pred can overrun it.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::seconds bound) {
  const auto end = Clock::now() + bound;
  while (Clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

// CPU seconds (user + system) a process has used.
double CpuSeconds(int pid) {
  // The program name stands in parentheses and may itself hold spaces or ')', so the fields are
  // counted from the last ')'; adding 2 skips it and the space. Eleven fields are then dropped to
  // reach utime and stime. Both are in clock ticks: 150 + 50 ticks at 100 per second give 2.0 s.
  // The process must still exist when this is called.
  const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Counts creation records, those starting with "1,", in the .done files only. After the first
// match, a record must follow a line break, so "1," inside a later path adds nothing. For
// "1,/a,5,\r\n1,/b,6,\r\n" the matches are at 0 and 7, giving 2. Every call reads all the files
// again.
std::size_t CreatedRecords(const std::string& folder) {
  std::size_t lines = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() != ".done") continue;
    const std::string text = ReadAll(e.path());
    for (std::size_t at = text.find("1,"); at != std::string::npos; at = text.find("\r\n1,", at + 1)) ++lines;
  }
  return lines;
}

void BM_WatchdEventsToRecords(benchmark::State& state) {
  const long files = quorvel::bench::FromEnv("QUORVEL_BENCH_WATCHD_FILES", 10000);
  for (auto _ : state) {
    quorvel::bench::ScratchFolder dir("bench_watchd");
    const std::string tree = dir.path() / "tree", out = dir.path() / "out", console = dir.path() / "console";
    fs::create_directories(tree);
    fs::create_directories(out);
    quorvel::platform::ChildSpec spec;
    spec.argv = {kBin + "/watchbox/watchd", ProcessPaths({tree}), "all", ProcessPaths({out}), "1", ProcessPaths({out})};
    spec.out = quorvel::platform::StdStream::AppendTo(console);
    auto watchd = quorvel::platform::ChildProcess::Start(spec);
    // Files created before the watch is in place could go unrecorded, and the count would then
    // never reach the target, so creation waits for this console line. A failed start ends the
    // test before the pid is used.
    if (!watchd || !WaitFor([&] { return ReadAll(console).find("watching: ") != std::string::npos; },
                            std::chrono::seconds(30))) {
      state.SkipWithError("watchd did not start");
      return;
    }
    // Taken once watchd is watching, so its start-up is left out of the difference.
    const double cpu_before = CpuSeconds((*watchd)->Pid());
    const auto created_from = Clock::now();
    for (long i = 0; i < files; ++i) {
      const std::string path = tree + "/f" + std::to_string(i) + ".txt";
      ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    const double create_seconds = Seconds(Clock::now() - created_from).count();
    // Running out of time is not an error here: it shows as complete = 0. The rates divide by the
    // full number of files, so they hold only when complete is 1.
    const bool complete = WaitFor([&] { return CreatedRecords(out) >= static_cast<std::size_t>(files); },
                                  std::chrono::seconds(120));
    // Must be read before Kill, while the process still has its stat entry.
    const double watchd_cpu = CpuSeconds((*watchd)->Pid()) - cpu_before;
    const bool overflow = ReadAll(console).find("buffer overflow") != std::string::npos;
    (*watchd)->Kill();

    // The floor: the same records formatted and written as one file.
    const auto floor_from = Clock::now();
    std::string text;
    for (long i = 0; i < files; ++i) text += fmt::format("1,{}/f{}.txt,{},\r\n", tree, i, 1700000000);
    {
      // The inner block closes the stream, so its buffer is written out before the floor's clock
      // stops.
      std::ofstream f(dir.path() / "floor.txt.done", std::ios::binary);
      f << text;
    }
    const double floor_seconds = Seconds(Clock::now() - floor_from).count();

    // The reported time is watchd's CPU time, not the wall clock, which also includes the polling.
    state.SetIterationTime(watchd_cpu);
    state.counters["files"] = static_cast<double>(files);
    state.counters["complete"] = complete ? 1 : 0;
    state.counters["overflow"] = overflow ? 1 : 0;
    // CPU time comes in whole ticks and can be 0 for a small run; the lower limit keeps the
    // division finite. With 10,000 files and 0 ticks this gives 10,000,000.
    state.counters["watchd_events_per_cpu_s"] = static_cast<double>(files) / std::max(watchd_cpu, 1e-3);
    state.counters["floor_records_per_s"] = static_cast<double>(files) / std::max(floor_seconds, 1e-6);
    state.counters["creator_files_per_s"] = static_cast<double>(files) / std::max(create_seconds, 1e-6);
    state.counters["watchd_cpu_vs_floor"] = watchd_cpu / std::max(floor_seconds, 1e-6);
    state.counters["watchd_cpu_vs_creator"] = watchd_cpu / std::max(create_seconds, 1e-6);
  }
}
BENCHMARK(BM_WatchdEventsToRecords)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Opens a new connection for each call, so every search time below includes connecting.
std::string Post(int port, const std::string& uri, const std::string& body) {
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
  session.setTimeout(Poco::Timespan(30, 0));
  Poco::Net::HTTPResponse response;
  return quorvel::bench::PostJson(session, uri, body, response);
}

// Looks for the name anywhere in the raw reply, so no name used here may be part of another:
// "created-1.txt" and "created-2.txt" are distinct in that sense.
bool NameFound(int port, const std::string& name) {
  const nlohmann::json body = {{"file_name", name}, {"file_cati", {"commondoc"}}};
  return Post(port, "/search", body.dump()).find(name) != std::string::npos;
}

void BM_CreationToSearchable(benchmark::State& state) {
  quorvel::bench::ScratchFolder dir("bench_increment");
  const fs::path root = dir.path();
  const std::string docs = root / "docs";
  fs::create_directories(root / "bin/watchbox");
  fs::create_directories(docs);
  fs::copy_file(kBin + "/scoutd", root / "bin/scoutd");
  for (const char* name : {"gleand", "simple.so", "dict"}) fs::create_symlink(kBin + "/" + name, root / "bin" / name);
  fs::create_symlink(kBin + "/watchbox/watchd", root / "bin/watchbox/watchd");
  // Must exist before "/start": finding it later is the sign that the first run has indexed the
  // folder.
  std::ofstream(docs + "/first.txt") << "x";
  const std::string db = root / "data/files.sqlite";
  if (!quorvel::datastore::CreateStores(root / "data", kBin)) {
    state.SkipWithError("no stores");
    return;
  }
  {
    const nlohmann::json setup = {{"include_folders", {docs}},
                                  {"include_name_types", {"txt"}},
                                  {"include_content_types", nlohmann::json::array()},
                                  {"index_type", "customize"},
                                  {"customize_increment_index_interval", 3}};
    // The store lives only in this block, so the handle is released before scoutd is started on
    // the same database. The settings are likewise in place before scoutd can read them.
    auto store = quorvel::datastore::SqliteStore::Open(db, quorvel::datastore::SetupForProgramFolder(kBin));
    if (!store) {
      state.SkipWithError("no store");
      return;
    }
    const char* insert = "insert into t_config(config_name, config_value) values(?, ?)";
    (*store)->CommonRun(insert, {std::string("DocfolderSetting"), setup.dump()});
    (*store)->CommonRun(insert, {std::string("IncrementFlushSeconds"), std::string("1")});
    (*store)->CommonRun(insert, {std::string("IncrementPollSeconds"), std::string("1")});
  }
  quorvel::platform::ChildSpec spec;
  spec.argv = {root / "bin/scoutd", "-app_port_file", root / "port", "-app_log_path", root / "log/scoutd",
               "-app_data_path", db};
  spec.working_folder = root;
  // Both streams go to the one file that is searched for "watching: " below.
  spec.out = spec.err = quorvel::platform::StdStream::AppendTo(root / "console");
  auto scoutd = quorvel::platform::ChildProcess::Start(spec);
  if (!scoutd || !WaitFor([&] { return !ReadAll(root / "port").empty(); }, std::chrono::seconds(30))) {
    state.SkipWithError("scoutd did not start");
    return;
  }
  const int port = std::stoi(ReadAll(root / "port"));
  Post(port, "/start", "");
  // Both conditions are needed. Finding first.txt shows that the first run has done its work, and
  // the console line shows that watchd is watching. A file created earlier might be picked up by
  // the first run, and the change path would not be measured.
  if (!WaitFor([&] { return NameFound(port, "first.txt") && ReadAll(root / "console").find("watching: ") != std::string::npos; },
               std::chrono::seconds(60))) {
    state.SkipWithError("the first run or watchd did not come");
    ::kill((*scoutd)->Pid(), SIGTERM);
    (*scoutd)->Wait();
    return;
  }
  double latency_sum = 0, search_sum = 0;
  int n = 0;
  for (auto _ : state) {
    // A new name each time, so a file from an earlier iteration can't satisfy the search.
    const std::string name = "created-" + std::to_string(n) + ".txt";
    const auto from = Clock::now();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the first search.
    std::ofstream(docs + "/" + name) << "x";
    const bool found = WaitFor([&] { return NameFound(port, name); }, std::chrono::seconds(60));
    const double latency = Seconds(Clock::now() - from).count();
    // A separate search once the wait is over gives the cost of one round trip, without the
    // waiting.
    const auto search_from = Clock::now();
    NameFound(port, name);
    const double search = Seconds(Clock::now() - search_from).count();
    if (!found) state.SkipWithError("a created file was never found");
    state.SetIterationTime(latency);
    latency_sum += latency;
    search_sum += search;
    ++n;
  }
  // A stop signal ends scoutd together with the watchd it started.
  ::kill((*scoutd)->Pid(), SIGTERM);
  (*scoutd)->Wait();
  // Means over the iterations; the ratio of the sums equals the ratio of the means. Latencies of
  // 4, 6 and 5 s with searches of 0.01 s each give 5 s, 0.01 s and 15 / 0.03 = 500.
  state.counters["latency_s"] = latency_sum / n;
  state.counters["search_round_trip_s"] = search_sum / n;
  state.counters["latency_vs_search"] = latency_sum / std::max(search_sum, 1e-9);
}
// With a fixed count the library doesn't call the function repeatedly to find one, so the costly
// setup of scoutd is done once for the three files.
BENCHMARK(BM_CreationToSearchable)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
