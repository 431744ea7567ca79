// The name index over a generated tree (by default 200,000 empty files in 2,000 folders, made
// once in a temporary folder): (a) the first run into empty stores, as files per second and as
// a multiple of the time that `find TREE -printf '%s %T@ %p\n'` takes on the same tree in the
// same run; (b) a re-run over the unchanged tree. Needs the installed simple.so.
//
// Tree size: --tree_files=N or QUORVEL_BENCH_INDEX_FILES=N (100 files per folder).
#include <stdlib.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "datastore/create_stores.h"
#include "support/measure/scratch_folder.h"
#include "datastore/file_cati.h"
#include "datastore/stores.h"
#include "global/in_flight.h"
#include "platform/process.h"
#include "search/fileindex/index_file_name.h"
#include "search/fileindex/walk_settings.h"
#include "service/config/config.h"
#include "service/config/setup.h"
#include "util/log/log.h"

namespace {

using Seconds = std::chrono::duration<double>;

constexpr long kFilesPerFolder = 100;
const std::vector<std::string> kExts = {"docx", "pdf", "txt", "xlsx", "mp3", "jpg", "zip", "exe", "dat", "html"};
const std::vector<std::string> kNameTypes = {"docx", "pdf", "txt", "xlsx", "mp3", "jpg", "zip", "exe", "html"};

long tree_files = 200000;

class Workspace {
 public:
  static Workspace& Get() {
    static Workspace w;
    return w;
  }
  ~Workspace() { quorvel::log::InitLog(dir_ + "/log/after", false, false); }

  const std::string& Tree() const { return tree_; }

  void EmptyStores() {
    for (std::string_view cati : quorvel::datastore::kAllFileCatis) {
      quorvel::datastore::SqliteStore& store = stores_->StoreOf(cati);
      store.CommonRun("delete from t_file");
      store.TruncateWAL();
    }
  }

  // One walk over the whole tree; its wall time.
  double Walk() {
    quorvel::fileindex::IndexFileName indexer(
        quorvel::fileindex::IndexFileName::Deps{{*stores_, in_flight_, quorvel::RealClock()}, *config_});
    auto settings = quorvel::fileindex::WalkSettings::From(setup_->GetSetup(), {}, {});
    auto start = std::chrono::steady_clock::now();
    indexer.CheckFileName(std::move(settings));
    return Seconds(std::chrono::steady_clock::now() - start).count();
  }

  // The wall time of find listing the tree with size and time, output discarded.
  double Find() {
    quorvel::platform::ChildSpec spec;
    spec.argv = {"/usr/bin/find", tree_, "-printf", "%s %T@ %p\n"};
    spec.out = quorvel::platform::StdStream::Null();
    auto start = std::chrono::steady_clock::now();
    auto child = quorvel::platform::ChildProcess::Start(spec);
    if (!child) throw std::runtime_error(child.error().text);
    auto status = (*child)->Wait();
    if (!status || *status != 0) throw std::runtime_error("find failed");
    return Seconds(std::chrono::steady_clock::now() - start).count();
  }

 private:
  Workspace() {
    tree_ = dir_ + "/tree";
    quorvel::log::InitLog(dir_ + "/log/bench", false, false);
    MakeTree();
    auto made = quorvel::datastore::CreateStores(dir_ + "/data", QUORVEL_DIST "/bin");
    if (!made) throw std::runtime_error(made.error().text);
    auto opened = quorvel::datastore::InitDs(dir_ + "/data/files.sqlite", QUORVEL_DIST "/bin");
    if (!opened) throw std::runtime_error(opened.error().text);
    stores_ = std::move(*opened);
    config_ = std::make_unique<quorvel::config::ConfigTable>(stores_->ConfigStore());
    setup_ = std::make_unique<quorvel::config::Setup>(*config_);
    quorvel::config::SetupConfig setup = setup_->GetSetup();
    setup.IncludeFolders = {tree_};
    setup.DefaultFolders.clear();
    setup.IncludeNameTypes = kNameTypes;
    setup.IncludeContentTypes = {"docx", "pdf", "txt", "xlsx", "html"};
    setup.IncludeFolder = true;
    setup_->SetSetup(setup);
  }

  void MakeTree() {
    const long folders = std::max(1L, tree_files / kFilesPerFolder);
    for (long f = 0; f < folders; ++f) {
      // Two levels, like a user's documents: 50 groups of folders.
      std::string folder = fmt::format("{}/group-{:02}/folder-{:04}", tree_, f % 50, f);
      std::filesystem::create_directories(folder);
      for (long i = 0; i < kFilesPerFolder && f * kFilesPerFolder + i < tree_files; ++i) {
        std::ofstream(fmt::format("{}/file-{:03}.{}", folder, i, kExts[i % kExts.size()]));
      }
    }
  }

  quorvel::bench::ScratchFolder folder_{"quorvel-bench-index"};
  std::string dir_ = folder_.path().string();
  std::string tree_;
  std::unique_ptr<quorvel::datastore::Stores> stores_;
  std::unique_ptr<quorvel::config::ConfigTable> config_;
  std::unique_ptr<quorvel::config::Setup> setup_;
  quorvel::global::InFlightRequests in_flight_;
};

double PeakRssMb() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Report(benchmark::State& state, double walk_seconds, double find_seconds) {
  state.counters["files_per_s"] = static_cast<double>(tree_files) / walk_seconds;
  state.counters["x_find"] = walk_seconds / find_seconds;
  state.counters["find_s"] = find_seconds;
  state.counters["peak_rss_mb"] = PeakRssMb();
}

// (a) Every file is new: a file-status call and an upsert each, and a share of one stored-row
// read per group of entries.
void BM_FirstNameIndexRun(benchmark::State& state) {
  Workspace& w = Workspace::Get();
  double walk = 0, find = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.EmptyStores();
    find = w.Find();
    state.ResumeTiming();
    walk = w.Walk();
    state.SetIterationTime(walk);
  }
  Report(state, walk, find);
}
BENCHMARK(BM_FirstNameIndexRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// (b) Nothing changed: a file-status call each and a share of one stored-row read per group of
// entries, no write.
void BM_UnchangedRerun(benchmark::State& state) {
  Workspace& w = Workspace::Get();
  w.Walk();  // indexed whatever ran before
  double walk = 0, find = 0;
  for (auto _ : state) {
    state.PauseTiming();
    find = w.Find();
    state.ResumeTiming();
    walk = w.Walk();
    state.SetIterationTime(walk);
  }
  Report(state, walk, find);
}
BENCHMARK(BM_UnchangedRerun)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Takes --tree_files=N out of the arguments (the environment's QUORVEL_BENCH_INDEX_FILES first).
void ReadTreeSize(int& argc, char** argv) {
  if (const char* env = std::getenv("QUORVEL_BENCH_INDEX_FILES")) tree_files = std::atol(env);
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--tree_files=", 13) == 0) {
      tree_files = std::atol(argv[i] + 13);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (tree_files < 1) tree_files = 1;
}

}  // namespace

int main(int argc, char** argv) {
  ReadTreeSize(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("tree_files", std::to_string(tree_files));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
