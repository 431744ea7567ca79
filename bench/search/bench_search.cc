// Search latency on a generated index (default 1,000,000 rows, 100,000 of them documents with
// text; QUORVEL_SEARCH_ROWS and QUORVEL_SEARCH_TEXT_ROWS change that): each case runs one kind
// of search repeatedly and reports its median and 95th percentile in milliseconds, with the
// process's peak resident memory. Name, folder and content cases also report their floor: the
// same term looked for with std::string::find in every name, every path or every text held in
// memory, loaded once from the same stores, and the ratio of the search's median to it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bean/search_info.h"
#include "datastore/stores.h"
#include "service/config/config.h"
#include "service/config/setup.h"
#include "service/search.h"
#include "support/index/index_generator.h"
#include "support/measure/env.h"
#include "support/measure/median.h"
#include "support/measure/peak_memory.h"
#include "util/fields/field.h"

namespace {

using quorvel::bean::SearchInfo;
using quorvel::bench::FromEnv;

// Built on first use, shared by every case, removed at exit.
quorvel::bench::GeneratedIndex& Index() {
  return quorvel::bench::SharedIndex([] {
    quorvel::bench::IndexShape shape;
    shape.rows = FromEnv("QUORVEL_SEARCH_ROWS", shape.rows);
    shape.text_rows = FromEnv("QUORVEL_SEARCH_TEXT_ROWS", shape.rows / 10);
    return shape;
  });
}

// The setup that the searches read, over the shared index's stores; built once like the index.
class SearchService {
 public:
  explicit SearchService(const quorvel::datastore::Stores& stores)
      : stores_(stores), table_(stores.ConfigStore()), setup_(table_) {}

  quorvel::service::SearchDeps Deps() { return {stores_, setup_}; }

 private:
  const quorvel::datastore::Stores& stores_;
  quorvel::config::ConfigTable table_;
  quorvel::config::Setup setup_;
};

SearchService& Service() {
  static SearchService service = [] {
    // Every store reads its name list in the background once opened: searches measure it read.
    for (const std::string& cati : quorvel::bench::AllCategories()) Index().stores().StoreOf(cati).WaitNameListRead();
    return SearchService(Index().stores());
  }();
  return service;
}

// One t_content row as the content floor reads it.
struct Text {
  std::string Content;
  static constexpr auto Fields() { return std::tuple{quorvel::fields::Make("Content", "content", &Text::Content)}; }
};

// One t_file row as the floors read it.
struct NamePath {
  std::string Name;
  std::string Path;
  static constexpr auto Fields() {
    return std::tuple{quorvel::fields::Make("Name", "file_name", &NamePath::Name),
                      quorvel::fields::Make("Path", "id", &NamePath::Path)};
  }
};

// Every name and every path of the shared index, in memory; read once.
class Floors {
 public:
  explicit Floors(const quorvel::datastore::Stores& stores) {
    for (const std::string& cati : quorvel::bench::AllCategories()) {
      std::vector<NamePath> rows;
      stores.StoreOf(cati).CommonSelect("select file_name, id from t_file", {}, rows);
      for (NamePath& row : rows) {
        names_.push_back(std::move(row.Name));
        paths_.push_back(std::move(row.Path));
      }
      std::vector<Text> texts;
      stores.StoreOf(cati).CommonSelect("select content from t_content", {}, texts);
      for (Text& text : texts) texts_.push_back(std::move(text.Content));
    }
  }
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<std::string>& paths() const { return paths_; }
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  std::vector<std::string> names_;
  std::vector<std::string> paths_;
  std::vector<std::string> texts_;
};

// The peak resident memory before the floors' names and paths were loaded: the searches' own.
double& PeakBeforeFloorsMiB() {
  static double peak = 0;
  return peak;
}

const Floors& FloorData() {
  static Floors floors = [] {
    PeakBeforeFloorsMiB() = static_cast<double>(quorvel::bench::SelfPeakKb()) / 1024.0;
    return Floors(Index().stores());
  }();
  return floors;
}

// The median of `runs` scans of `texts` for `term`, in milliseconds.
double FloorMs(const std::vector<std::string>& texts, const std::string& term) {
  constexpr int kFloorRuns = 15;
  std::vector<double> ms;
  for (int run = 0; run < kFloorRuns; ++run) {
    const auto started = std::chrono::steady_clock::now();
    std::size_t hits = 0;
    for (const std::string& text : texts) hits += text.find(term) != std::string::npos ? 1 : 0;
    benchmark::DoNotOptimize(hits);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  }
  return quorvel::bench::Median(std::move(ms));
}

enum class Floor { kNone, kNames, kPaths, kTexts };

void RunSearches(benchmark::State& state, const std::function<void(SearchInfo&)>& set, Floor floor = Floor::kNone) {
  auto& index = Index();
  const quorvel::service::SearchDeps deps = Service().Deps();
  std::vector<double> ms;
  std::size_t rows = 0;
  for (auto _ : state) {
    SearchInfo request;
    set(request);
    const auto started = std::chrono::steady_clock::now();
    auto found = quorvel::service::ComplexSearch(deps, request, quorvel::bench::AllCategories());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    rows = found.FileInfos.size();
    benchmark::DoNotOptimize(found);
  }
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
  state.counters["median_ms"] = at(0.5);
  state.counters["p95_ms"] = at(0.95);
  state.counters["rows_returned"] = static_cast<double>(rows);
  state.counters["index_rows"] = static_cast<double>(index.shape().rows);
  state.counters["build_s"] = index.seconds_to_build();
  state.counters["data_MiB"] = index.data_mib();
  if (floor != Floor::kNone) {
    SearchInfo request;
    set(request);
    const Floors& data = FloorData();
    const double floor_ms = floor == Floor::kNames   ? FloorMs(data.names(), request.FileName)
                            : floor == Floor::kPaths ? FloorMs(data.paths(), request.FolderKeyword)
                                                     : FloorMs(data.texts(), request.Keyword);
    state.counters["floor_ms"] = floor_ms;
    state.counters["x_floor"] = at(0.5) / floor_ms;
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(quorvel::bench::SelfPeakKb()) / 1024.0;
  if (PeakBeforeFloorsMiB() > 0) state.counters["peak_rss_before_floors_MiB"] = PeakBeforeFloorsMiB();
}

void BM_NameCommon(benchmark::State& state) {
  RunSearches(state, [](SearchInfo& r) { r.FileName = "report"; }, Floor::kNames);
}
void BM_NameRare(benchmark::State& state) {
  RunSearches(state, [](SearchInfo& r) { r.FileName = "no-such-name"; }, Floor::kNames);
}
// About 470 of the million names hold it.
void BM_NameUncommon(benchmark::State& state) {
  RunSearches(state, [](SearchInfo& r) { r.FileName = "budget_report"; }, Floor::kNames);
}
void BM_NameChinese(benchmark::State& state) {
  RunSearches(state, [](SearchInfo& r) { r.FileName = "预算"; }, Floor::kNames);
}
void BM_Folder(benchmark::State& state) {
  RunSearches(state, [](SearchInfo& r) { r.FolderKeyword = "Projects"; }, Floor::kPaths);
}
void BM_FolderRare(benchmark::State& state) {
  RunSearches(state, [](SearchInfo& r) { r.FolderKeyword = "no-such-folder"; }, Floor::kPaths);
}
void BM_ContentCommonWord(benchmark::State& state) {
  RunSearches(
      state,
      [](SearchInfo& r) {
        r.Keyword = "budget";
        r.ShowAbstract = true;
      },
      Floor::kTexts);
}
void BM_ContentChinesePhrase(benchmark::State& state) {
  RunSearches(
      state,
      [](SearchInfo& r) {
        r.Keyword = "预算报告";
        r.ShowAbstract = true;
      },
      Floor::kTexts);
}
// About 1 in 85 texts holds it.
void BM_ContentSubstring(benchmark::State& state) {
  RunSearches(
      state,
      [](SearchInfo& r) {
        r.Keyword = "预算报告";
        r.ShowAbstract = true;
        r.SearchSource = 1;
      },
      Floor::kTexts);
}
// In no text: every text is read.
void BM_ContentSubstringRare(benchmark::State& state) {
  RunSearches(
      state,
      [](SearchInfo& r) {
        r.Keyword = "no-such-text";
        r.ShowAbstract = true;
        r.SearchSource = 1;
      },
      Floor::kTexts);
}

constexpr int kRuns = 40;
BENCHMARK(BM_NameCommon)->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameRare)->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameUncommon)->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameChinese)->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Folder)->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderRare)->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentCommonWord)->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentChinesePhrase)->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentSubstring)->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentSubstringRare)->Iterations(kRuns)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
