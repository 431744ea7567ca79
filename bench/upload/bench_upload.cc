// "/upload_files"'s client (one file as a multipart POST with the progress callback that writes
// frames) against the curl command-line tool sending the same file to the same LAN server on
// 127.0.0.1. The file has QUORVEL_UPLOAD_MB mebibytes (default 256); mib_per_s is the rate of
// one upload, client_vs_curl the client's rate divided by curl's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bean/upload.h"
#include "datastore/create_stores.h"
#include "datastore/stores.h"
#include "global/in_flight.h"
#include "global/permit/permit_ips.h"
#include "global/permit/permit_list.h"
#include "server/lan/controller/deps.h"
#include "server/lan/lan_server.h"
#include "server/local/controller/upload_client.h"
#include "service/config/config.h"
#include "service/config/setup.h"
#include "support/measure/env.h"
#include "support/measure/quiet_stdout.h"
#include "support/measure/scratch_folder.h"
#include "support/measure/tool_launcher.h"
#include "util/fields/json.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace controller = quorvel::server::local::controller;

// Both the server's port and the one in Url() come from here, so the two cannot drift apart.
constexpr int kLanPort = 38460;

// Written by BM_CurlTool and read by BM_UploadClient. It stays 0 when the curl benchmark has not
// run, for example because a filter left it out, and the ratio is then not reported.
double g_curl_rate = 0;

// The other machine: a LAN server that lets "bench" upload into its inbox, and the file to send.
class Parts {
 public:
  // Built on the first call, so both benchmarks share one server and one payload file, and the
  // set-up falls outside the timed loops.
  static Parts& Get() {
    static Parts parts;
    return parts;
  }
  std::string Inbox() const { return (scratch_.path() / "inbox").string(); }
  const std::string& File() const { return file_; }
  std::uint64_t Bytes() const { return bytes_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(kLanPort) + "/remote/upload"; }
  // Without this, the size check after an upload could pass on the file left by the previous one.
  // Removing a file that is not there is no error, so the first iteration works too.
  void Clear() const { fs::remove(Inbox() + "/payload.bin"); }

 private:
  Parts() : scratch_("bench_upload") {
    fs::create_directories(Inbox());
    file_ = (scratch_.path() / "payload.bin").string();
    // The shift turns mebibytes into bytes: 256 becomes 268435456.
    bytes_ = static_cast<std::uint64_t>(quorvel::bench::FromEnv("QUORVEL_UPLOAD_MB", 256)) << 20;
    std::ofstream out(file_, std::ios::binary);
    std::string block(1 << 20, '\0');
    // Fills the block with a pattern that repeats every 251 bytes: 0, 31, 62 and so on, with index
    // 9 giving 279 % 251 = 28.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 % 251);
    // bytes_ is a whole number of mebibytes, so writing whole blocks ends exactly at it.
    for (std::uint64_t done = 0; done < bytes_; done += block.size()) out.write(block.data(), block.size());
    out.close();
    const std::string bin = (scratch_.path() / "bin").string();
    fs::create_directories(bin);
    fs::create_symlink(SIMPLE_SO, bin + "/simple.so");
    fs::create_symlink(SIMPLE_DICT, bin + "/dict");
    (void)quorvel::datastore::CreateStores((scratch_.path() / "data").string(), bin);
    stores_ = std::move(*quorvel::datastore::InitDs((scratch_.path() / "data/files.sqlite").string(), bin));
    table_ = std::make_unique<quorvel::config::ConfigTable>(stores_->ConfigStore());
    setup_ = std::make_unique<quorvel::config::Setup>(*table_);
    (void)permits_.AddPermit({"Bench", "bench", "pw", Inbox(), false, false, false, true});
    handlers_ = std::make_unique<quorvel::server::lan::controller::Deps>(
        quorvel::server::lan::controller::Deps{*stores_, *table_, *setup_, permits_, {}, {}});
    server_ = std::make_unique<quorvel::server::lan::LanServer>(quorvel::server::lan::LanServer::Deps{
        .handlers = *handlers_,
        .permits = permits_,
        .ips = ips_,
        .in_flight = in_flight_,
        .config = *table_,
        .remote_port = std::to_string(kLanPort),
        .host = "127.0.0.1",
        .local_ips = {},
        .clock = quorvel::RealClock()});
    // The wait below keeps the first upload from being timed against a server that is not
    // listening yet; a start error also ends it, as the server would then never listen.
    server_->StartInTask();
    while (!server_->Listening() && server_->StartErr().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // Members are destroyed in reverse order: the server goes first, then the objects it was built
  // from, and the scratch folder last.
  quorvel::bench::ScratchFolder scratch_;
  std::string file_;
  std::uint64_t bytes_ = 0;
  std::unique_ptr<quorvel::datastore::Stores> stores_;
  std::unique_ptr<quorvel::config::ConfigTable> table_;
  std::unique_ptr<quorvel::config::Setup> setup_;
  quorvel::permit::PermitList permits_;
  quorvel::permit::PermitIpList ips_;
  quorvel::global::InFlightRequests in_flight_;
  std::unique_ptr<quorvel::server::lan::controller::Deps> handlers_;
  std::unique_ptr<quorvel::server::lan::LanServer> server_;
};

// 268435456 bytes in half a second give 256 / 0.5 = 512.
double MiBPerSecond(std::uint64_t bytes, Clock::duration took) {
  return static_cast<double>(bytes) / (1 << 20) / std::chrono::duration<double>(took).count();
}

void BM_CurlTool(benchmark::State& state) {
  Parts& parts = Parts::Get();
  quorvel::bench::QuietStdout quiet;
  for (auto _ : state) {
    // Done before the clock is read, so the removal counts in the benchmark's own time but not in
    // mib_per_s.
    parts.Clear();
    const auto start = Clock::now();
    // The empty "Expect:" stops curl from waiting for a 100-continue answer, and --noproxy keeps a
    // proxy set in the environment out of the path. The measured time includes starting the curl
    // process.
    const long rss = quorvel::bench::TheLauncher().Run({"curl", "-s", "-o", "/dev/null", "--noproxy", "*", "-H",
                                                        "username: bench", "-H", "password: pw", "-H", "Expect:", "-F",
                                                        "file=@" + parts.File(), parts.Url()});
    // Overwritten in each iteration, so the last upload's rate is the one reported and compared.
    g_curl_rate = MiBPerSecond(parts.Bytes(), Clock::now() - start);
    // Without --fail curl also exits with 0 on an HTTP error status, so the size of the received
    // file is what shows that the upload arrived.
    if (rss < 0 || fs::file_size(parts.Inbox() + "/payload.bin") != parts.Bytes()) state.SkipWithError("curl failed");
  }
  state.counters["mib_per_s"] = g_curl_rate;
}

void BM_UploadClient(benchmark::State& state) {
  Parts& parts = Parts::Get();
  quorvel::bench::QuietStdout quiet;
  double rate = 0;
  for (auto _ : state) {
    parts.Clear();
    quorvel::bean::UploadRes progress;
    progress.UploadInfos[parts.File()] = {parts.File(), 1, 0, ""};
    std::size_t frames = 0;
    const auto start = Clock::now();
    const auto answer = controller::PostFile({parts.Url(), "bench", "pw"}, parts.File(),
                                             [&](std::uint64_t sent, std::uint64_t size) {
                                               // Integer division rounds down: 64 of 256 MiB gives
                                               // 25, and 1 of 256 gives 0.
                                               progress.UploadInfos[parts.File()].Percent =
                                                   static_cast<int>(sent * 100 / size);
                                               // Encodes the whole progress value at each callback,
                                               // so the client's rate includes that cost.
                                               frames += quorvel::fields::DumpJson(quorvel::fields::ToJson(progress)).size();
                                             });
    rate = MiBPerSecond(parts.Bytes(), Clock::now() - start);
    if (!answer || fs::file_size(parts.Inbox() + "/payload.bin") != parts.Bytes()) state.SkipWithError("upload failed");
    // Keeps the summed frame sizes in use, so the encoding cannot be optimized away.
    benchmark::DoNotOptimize(frames);
  }
  state.counters["mib_per_s"] = rate;
  // A client at 900 MiB/s against curl at 1200 gives 0.75; above 1 the client is faster.
  if (g_curl_rate > 0) state.counters["client_vs_curl"] = rate / g_curl_rate;
}

}  // namespace

// Registered before the client's benchmark, which needs its rate. Real time is used because much
// of the work runs in other threads and processes, which the main thread's CPU time would miss.
BENCHMARK(BM_CurlTool)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadClient)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  // Must come before the benchmarks run, since BM_CurlTool starts curl through this launcher.
  quorvel::bench::TheLauncher().Start();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
