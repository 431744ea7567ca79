// Extraction throughput (MB/s of input) of the web-format extractors over the test documents,
// and peak memory (ru_maxrss, KiB). HTML is compared with the html2text command on the same
// files, run as a child process with its output thrown away; its peak memory comes from wait4.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "extract/chm/chm.h"
#include "extract/html/html.h"
#include "extract/mht/mht.h"
#include "extract/mobi/mobi.h"
#include "support/measure/input_set.h"
#include "support/measure/tool_launcher.h"

namespace {

using quorvel::bench::FixtureFiles;

const std::string kFixtures = QUORVEL_FIXTURES;

// A page of about 2 MB made of the test page's body, written once to a temporary file, so that
// the per-call set-up does not dominate.
const std::string& LargePage() {
  static const std::string path = [] {
    std::ifstream in(kFixtures + "/html/utf8.html");
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string body = page.substr(page.find("<body>") + 6);
    body = body.substr(0, body.find("</body>"));
    std::string big = "<html><head><meta charset=\"utf-8\"></head><body>";
    while (big.size() < 2000000) big += body;
    big += "</body></html>";
    char name[] = "/tmp/bench-extract-web-XXXXXX";
    int fd = mkstemp(name);
    (void)!write(fd, big.data(), big.size());
    close(fd);
    std::atexit([] { unlink(LargePage().c_str()); });
    return std::string(name);
  }();
  return path;
}

// Peak memory is measured in the launcher's helper (see support/measure/tool_launcher.h): for our
// extractors it forks a fresh process that extracts each file once; for html2text it runs the
// command.
enum class Extractor { kHtml, kMht, kChm, kMobi, kHtml2text };

std::string Extract(Extractor which, const std::string& file) {
  switch (which) {
    case Extractor::kHtml:
      return quorvel::extract::html::ConvertText(file);
    case Extractor::kMht:
      return quorvel::extract::mht::ConvertText(file);
    case Extractor::kChm:
      return quorvel::extract::chm::ConvertText(file);
    case Extractor::kMobi:
      return quorvel::extract::mobi::ConvertText(file);
    case Extractor::kHtml2text:
      break;
  }
  return {};
}

// Runs `html2text FILE` with its output sent to /dev/null; its peak memory in KiB, -1 when it
// cannot be started.
long RunHtml2text(const std::string& file) { return quorvel::bench::RunTool({"html2text", file}); }

// Peak memory of one extractor over the files, measured in a process of its own.
long MeasureInFreshProcess(Extractor which, const std::vector<std::string>& files) {
  if (which == Extractor::kHtml2text) {
    long peak = 0;
    for (const auto& f : files) peak = std::max(peak, RunHtml2text(f));
    return peak;
  }
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& f : files) Extract(which, f);
    _exit(0);
  }
  int status = 0;
  rusage ru {};
  wait4(pid, &status, 0, &ru);
  return ru.ru_maxrss;  // the CHM reader's own child is counted with its parent's children
}

// The helper's requests: the extractor's number, then the files.
long MeasureRequest(const std::vector<std::string>& fields) {
  if (fields.empty()) return -1;
  return MeasureInFreshProcess(static_cast<Extractor>(std::stoi(fields[0])), {fields.begin() + 1, fields.end()});
}

long PeakKb(Extractor which, const std::vector<std::string>& files) {
  std::vector<std::string> request = {std::to_string(static_cast<int>(which))};
  request.insert(request.end(), files.begin(), files.end());
  return quorvel::bench::TheLauncher().Run(request);
}

void Run(benchmark::State& state, Extractor which, const std::vector<std::string>& files) {
  const auto bytes = static_cast<std::int64_t>(quorvel::bench::TotalBytes(files));
  for (auto _ : state) {
    for (const auto& f : files) {
      if (which == Extractor::kHtml2text) {
        if (RunHtml2text(f) < 0) {
          state.SkipWithError("html2text cannot be run");
          return;
        }
      } else {
        benchmark::DoNotOptimize(Extract(which, f));
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["peak_rss_kb"] = static_cast<double>(PeakKb(which, files));
}

const std::vector<std::string> kHtmlPages = FixtureFiles("html", {"utf8.html", "gbk-meta.html", "gbk-nometa.html"});

void BM_HtmlPages(benchmark::State& state) { Run(state, Extractor::kHtml, kHtmlPages); }
void BM_HtmlPages_html2text(benchmark::State& state) { Run(state, Extractor::kHtml2text, kHtmlPages); }
void BM_HtmlLarge(benchmark::State& state) { Run(state, Extractor::kHtml, {LargePage()}); }
void BM_HtmlLarge_html2text(benchmark::State& state) { Run(state, Extractor::kHtml2text, {LargePage()}); }
void BM_Mht(benchmark::State& state) {
  Run(state, Extractor::kMht, FixtureFiles("mht", {"archive.mht", "no-closing-boundary.mht"}));
}
void BM_Chm(benchmark::State& state) { Run(state, Extractor::kChm, FixtureFiles("chm", {"help.chm", "big.chm"})); }
void BM_Mobi(benchmark::State& state) {
  Run(state, Extractor::kMobi, FixtureFiles("mobi", {"palmdoc.mobi", "huffcdic.azw", "plain.azw3"}));
}

// Wall-clock time throughout: the reference runs in another process.
BENCHMARK(BM_HtmlPages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HtmlPages_html2text)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HtmlLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HtmlLarge_html2text)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mht)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Chm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mobi)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  quorvel::bench::TheLauncher().Start(MeasureRequest);  // before anything grows this process
  LargePage();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
