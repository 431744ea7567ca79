// The content indexer end to end: files per second of a pass over pending rows, with the real
// gleand as a child process over HTTP and real category stores. In the same run, the floor: the
// same texts inserted straight into t_content in batches (the cost of FTS5 and the tokenizer
// alone), its rate and the ratio of the two rates.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datastore/common_sql.h"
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
      std::string text;
      for (int line = 0; line < 40; ++line)
        text += "Line " + std::to_string(line) + " of document " + std::to_string(i) +
                ": harbour lighthouse quayside 季度报告 灯塔维护 收入和成本\n";
      out << text;
      out.close();
      texts_.push_back({path, std::move(text)});
      stores_->StoreOf("commondoc").CommonRun("insert into t_file(id, file_name, content_status) values(?, ?, 0)", {path, path});
    }
  }
  std::string Bin() const { return (root_ / "bin").string(); }
  const datastore::Stores& Stores() const { return *stores_; }
  // (path, text) of every document, as written.
  const std::vector<std::pair<std::string, std::string>>& Texts() const { return texts_; }

 private:
  std::vector<std::pair<std::string, std::string>> texts_;
  bench::ScratchFolder folder_{"quorvel-bench-content"};
  fs::path root_ = folder_.path();
  std::unique_ptr<datastore::Stores> stores_;
};

// Files per second of inserting every document's text into t_content, kFloorBatch rows to a
// batch, over several passes (each pass's rows deleted, untimed, before the next).
double FloorFilesPerSecond(const Workspace& ws) {
  constexpr std::size_t kFloorBatch = 100;
  constexpr int kPasses = 5;
  datastore::SqliteStore& store = ws.Stores().StoreOf("commondoc");
  double seconds = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    store.CommonRun("delete from t_content");
    const auto started = std::chrono::steady_clock::now();
    std::vector<datastore::CommonSQL> batch;
    for (const auto& [path, text] : ws.Texts()) {
      batch.push_back({"insert into t_content(id, content) values (?, ?)", {path, text}});
      if (batch.size() >= kFloorBatch) {
        store.BatchRun(batch);
        batch.clear();
      }
    }
    if (!batch.empty()) store.BatchRun(batch);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  return static_cast<double>(kPasses * ws.Texts().size()) / seconds;
}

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
  double pass_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ws.Stores().StoreOf("commondoc").CommonRun("update t_file set content_status = 0");
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    indexer.CheckIndexDone();
    indexer.OnWake();
    queues.content_done.TryRecv();
    pass_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  const double passed = static_cast<double>(state.iterations() * files);
  state.SetItemsProcessed(state.iterations() * files);
  state.counters["files/s"] = benchmark::Counter(passed, benchmark::Counter::kIsRate);

  // The floor, timed outside the benchmark's own clock: the same texts straight into t_content.
  const double floor_rate = FloorFilesPerSecond(ws);
  state.counters["floor_files/s"] = floor_rate;
  state.counters["x_floor"] = floor_rate / (passed / pass_seconds);
}
BENCHMARK(BM_ContentPass)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
