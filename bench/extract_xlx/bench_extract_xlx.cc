// Throughput (MB/s of input) and peak memory of the Excel binary extractor against the
// command-line tool xls2csv on the same files: the fixture workbooks (BIFF8 and BIFF5), and one
// large workbook of each version made at start-up by LibreOffice (BIFF8) and Gnumeric (BIFF5,
// from the BIFF8 one) when they are installed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "extract/xlx/xlx.h"

namespace {

namespace fs = std::filesystem;
using quorvel::extract::ExtractFailure;
using quorvel::extract::TextResult;

struct InputSet {
  std::string name;
  std::vector<std::string> files;
  std::uint64_t bytes = 0;
};

InputSet MakeSet(std::string name, std::vector<std::string> files) {
  InputSet set{std::move(name), std::move(files), 0};
  for (const auto& f : set.files) set.bytes += fs::file_size(f);
  return set;
}

// Runs argv with its output thrown away; returns the child's peak resident size in kilobytes
// (from wait4), or -1 when it could not be started. Forked rather than spawned, so that the
// child's peak is the tool's own and not this process's.
long RunQuietly(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
  return usage.ru_maxrss;
}

double SelfPeakMb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void SetThroughput(benchmark::State& state, const InputSet& in) {
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(in.bytes) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

TextResult XlsText(const std::string& path) {
  try {
    return quorvel::extract::xlx::CovertText(path);
  } catch (const ExtractFailure& e) {
    return {"", e.what()};
  }
}

void BM_Quorvel(benchmark::State& state, const InputSet* in) {
  for (auto _ : state)
    for (const auto& f : in->files) benchmark::DoNotOptimize(XlsText(f));
  SetThroughput(state, *in);
  state.counters["peak_rss_MB"] = SelfPeakMb();
}

void BM_Xls2csv(benchmark::State& state, const InputSet* in) {
  long peak_kb = 0;
  for (auto _ : state) {
    for (const auto& f : in->files) {
      long kb = RunQuietly({"xls2csv", "-d", "utf-8", f});
      if (kb < 0) {
        state.SkipWithError("cannot run xls2csv");
        return;
      }
      peak_kb = std::max(peak_kb, kb);
    }
  }
  SetThroughput(state, *in);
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

std::vector<std::string> Fixtures(std::vector<std::string> names) {
  for (auto& n : names) n = std::string(QUORVEL_FIXTURES) + "/xlx/" + n;
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  char dir_template[] = "/tmp/bench_extract_xlx_XXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  const fs::path dir = dir_template;

  std::vector<InputSet> sets;
  sets.push_back(MakeSet("biff8/fixtures", Fixtures({"book.xls"})));
  sets.push_back(MakeSet("biff5/fixtures", Fixtures({"book95.xls", "cyrillic95.xls", "gbk95.xls"})));

  std::ofstream(dir / "large.csv") << LargeCsv();
  RunQuietly({"libreoffice", "-env:UserInstallation=file://" + (dir / "profile").string(),
              "--headless", "--convert-to", "xls", "--outdir", dir.string(),
              (dir / "large.csv").string()});
  if (fs::exists(dir / "large.xls")) {
    sets.push_back(MakeSet("biff8/large", {(dir / "large.xls").string()}));
    RunQuietly({"ssconvert", "-T", "Gnumeric_Excel:excel_biff7", (dir / "large.xls").string(),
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
  fs::remove_all(dir);
  return 0;
}
