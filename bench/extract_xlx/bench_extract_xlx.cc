// Throughput (MB/s of input) and peak memory of the Excel binary extractor against the
// command-line tool xls2csv on the same files: the fixture workbooks (BIFF8 and BIFF5), and one
// large workbook of each version made at start-up by LibreOffice (BIFF8) and Gnumeric (BIFF5,
// from the BIFF8 one) when they are installed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "extract/xlx/xlx.h"
#include "support/measure/input_set.h"
#include "support/measure/peak_memory.h"
#include "support/measure/scratch_folder.h"
#include "support/measure/tool_launcher.h"

namespace {

namespace fs = std::filesystem;
using quorvel::bench::FixtureFiles;
using quorvel::bench::InputSet;
using quorvel::bench::MakeSet;
using quorvel::bench::RunTool;
using quorvel::extract::ExtractFailure;

std::string XlsText(const std::string& path) {
  try {
    return quorvel::extract::xlx::CovertText(path);
  } catch (const ExtractFailure& e) {
    return e.what();
  }
}

void BM_Quorvel(benchmark::State& state, const InputSet* in) {
  for (auto _ : state)
    for (const auto& f : in->files) benchmark::DoNotOptimize(XlsText(f));
  quorvel::bench::SetMbPerSecond(state, in->bytes);
  state.counters["peak_rss_MB"] = static_cast<double>(quorvel::bench::SelfPeakKb()) / 1024.0;
}

// xls2csv runs from the launcher, so that its peak is its own and not this process's.
void BM_Xls2csv(benchmark::State& state, const InputSet* in) {
  long peak_kb = 0;
  for (auto _ : state) {
    for (const auto& f : in->files) {
      long kb = quorvel::bench::TheLauncher().Run({"xls2csv", "-d", "utf-8", f});
      if (kb < 0) {
        state.SkipWithError("cannot run xls2csv");
        return;
      }
      peak_kb = std::max(peak_kb, kb);
    }
  }
  quorvel::bench::SetMbPerSecond(state, in->bytes);
  state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
}

// 20000 rows of text, numbers and dates as CSV (LibreOffice reads the dates as dates).
std::string LargeCsv() {
  std::string csv;
  for (int i = 0; i < 20000; ++i)
    csv += "Item " + std::to_string(i) + ",商品" + std::to_string(i % 500) + "号," +
           std::to_string(i * 3) + "," + std::to_string(i) + ".25,2023-03-" +
           std::to_string(1 + i % 28) + "\n";
  return csv;
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::bench::TheLauncher().Start();  // first, while this process is still small
  const quorvel::bench::ScratchFolder scratch("bench_extract_xlx");
  const fs::path& dir = scratch.path();

  std::vector<InputSet> sets;
  sets.push_back(MakeSet("biff8/fixtures", FixtureFiles("xlx", {"book.xls"})));
  sets.push_back(MakeSet("biff5/fixtures", FixtureFiles("xlx", {"book95.xls", "cyrillic95.xls", "gbk95.xls"})));

  std::ofstream(dir / "large.csv") << LargeCsv();
  RunTool({"libreoffice", "-env:UserInstallation=file://" + (dir / "profile").string(), "--headless",
           "--convert-to", "xls", "--outdir", dir.string(), (dir / "large.csv").string()});
  if (fs::exists(dir / "large.xls")) {
    sets.push_back(MakeSet("biff8/large", {(dir / "large.xls").string()}));
    RunTool({"ssconvert", "-T", "Gnumeric_Excel:excel_biff7", (dir / "large.xls").string(),
             (dir / "large95.xls").string()});
    if (fs::exists(dir / "large95.xls"))
      sets.push_back(MakeSet("biff5/large", {(dir / "large95.xls").string()}));
  }

  for (const InputSet& set : sets) {
    benchmark::RegisterBenchmark(("quorvel/" + set.name).c_str(), BM_Quorvel, &set);
    benchmark::RegisterBenchmark(("xls2csv/" + set.name).c_str(), BM_Xls2csv, &set)->UseRealTime();
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
