// The content indexer end to end: files per second of a pass over pending rows, with the real
// gleand as a child process over HTTP and real category stores.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "datastore/create_stores.h"
#include "support/measure/scratch_folder.h"
#include "datastore/stores.h"
#include "extract/remote/otherdoc/otherdoc.h"
#include "global/in_flight.h"
#include "search/fileindex/index_queues.h"
#include "search/fileindex/index_file_content.h"
#include "util/log/log.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;

const std::string kDistBin = QUORVEL_DIST "/bin";

// A temporary install (bin/gleand linked to the built one), data folder and documents.
class Workspace {
 public:
  explicit Workspace(int files) {
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "docs");
    fs::create_symlink(kDistBin + "/gleand", root_ / "bin/gleand");
    log::InitLog((root_ / "log/bench").string(), false, false);
    if (!datastore::CreateStores((root_ / "data").string(), kDistBin)) throw std::runtime_error("cannot make the stores");
    auto opened = datastore::InitDs((root_ / "data/files.sqlite").string(), kDistBin);
    if (!opened) throw std::runtime_error("cannot open the stores");
    stores_ = std::move(*opened);
    for (int i = 0; i < files; ++i) {
      const std::string path = (root_ / "docs" / ("doc" + std::to_string(i) + ".txt")).string();
      std::ofstream out(path, std::ios::binary);
      for (int line = 0; line < 40; ++line)
        out << "Line " << line << " of document " << i << ": harbour lighthouse quayside 季度报告 灯塔维护 收入和成本\n";
      out.close();
      stores_->StoreOf("commondoc").CommonRun("insert into t_file(id, file_name, content_status) values(?, ?, 0)", {path, path});
    }
  }
  std::string Bin() const { return (root_ / "bin").string(); }
  const datastore::Stores& Stores() const { return *stores_; }

 private:
  bench::ScratchFolder folder_{"quorvel-bench-content"};
  fs::path root_ = folder_.path();
  std::unique_ptr<datastore::Stores> stores_;
};

void BM_ContentPass(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  Workspace ws(files);
  extract::remote::otherdoc::Client gleand(extract::remote::otherdoc::Options{ws.Bin()});
  global::InFlightRequests in_flight;
  fileindex::IndexQueues queues;
  fileindex::IndexFileContent indexer(fileindex::IndexFileContent::Deps{
      .indexer = {ws.Stores(), in_flight, RealClock()},
      .extract = [&](const std::string& path) { return gleand.Extract(path); },
      .retry_failed = [] { return false; },
      .queues = queues});
  if (!gleand.ExtractStart()) {
    state.SkipWithError("gleand did not start");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    ws.Stores().StoreOf("commondoc").CommonRun("update t_file set content_status = 0");
    state.ResumeTiming();
    indexer.CheckIndexDone();
    indexer.OnWake();
    queues.content_done.TryRecv();
  }
  state.SetItemsProcessed(state.iterations() * files);
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * files), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ContentPass)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
