// Extraction throughput (MB/s of input) of the web-format extractors over the test documents,
// and peak memory (ru_maxrss, KiB). HTML is compared with the html2text command on the same
// files, run as a child process with its output thrown away; its peak memory comes from wait4.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "extract/chm/chm.h"
#include "extract/html/html.h"
#include "extract/mht/mht.h"
#include "extract/mobi/mobi.h"

extern char** environ;

namespace {

using quorvel::extract::TextResult;

const std::string kFixtures = QUORVEL_FIXTURES;

std::int64_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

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

std::vector<std::string> Files(const std::string& dir, std::vector<std::string> names) {
  for (auto& n : names) n = kFixtures + "/" + dir + "/" + n;
  return names;
}

// Peak memory is measured in a helper process forked at start-up, while this process is still
// small: a child's ru_maxrss starts from its parent's at fork, so measuring from here after the
// benchmarks have grown would report our size, not the child's. For our extractors the helper
// forks a fresh process that extracts each file once; for html2text it spawns the command.
enum class Extractor { kHtml, kMht, kChm, kMobi, kHtml2text };

TextResult Extract(Extractor which, const std::string& file) {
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
long RunHtml2text(const std::string& file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string prog = "html2text";
  char* argv[] = {prog.data(), const_cast<char*>(file.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "html2text", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  rusage ru {};
  wait4(pid, &status, 0, &ru);
  return WIFEXITED(status) ? ru.ru_maxrss : -1;
}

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

struct MemoryHelper {
  int to = -1;
  int from = -1;
};
MemoryHelper g_helper;

void StartMemoryHelper() {
  int request[2], reply[2];
  if (pipe(request) != 0 || pipe(reply) != 0) return;
  if (fork() == 0) {
    close(request[1]);
    close(reply[0]);
    FILE* in = fdopen(request[0], "r");
    char line[8192];
    while (fgets(line, sizeof line, in) != nullptr) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      // "<extractor>\t<file>\t<file>..."
      std::vector<std::string> fields;
      for (std::size_t at = 0;;) {
        std::size_t tab = text.find('\t', at);
        fields.push_back(text.substr(at, tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
      }
      auto which = static_cast<Extractor>(std::stoi(fields[0]));
      long kb = MeasureInFreshProcess(which, {fields.begin() + 1, fields.end()});
      std::string answer = std::to_string(kb) + "\n";
      (void)!write(reply[1], answer.data(), answer.size());
    }
    _exit(0);
  }
  close(request[0]);
  close(reply[1]);
  g_helper = {request[1], reply[0]};
}

long PeakKb(Extractor which, const std::vector<std::string>& files) {
  if (g_helper.to < 0) return -1;
  std::string request = std::to_string(static_cast<int>(which));
  for (const auto& f : files) request += "\t" + f;
  request += "\n";
  (void)!write(g_helper.to, request.data(), request.size());
  std::string answer;
  char c;
  while (read(g_helper.from, &c, 1) == 1 && c != '\n') answer += c;
  return answer.empty() ? -1 : std::stol(answer);
}

void Run(benchmark::State& state, Extractor which, const std::vector<std::string>& files) {
  std::int64_t bytes = 0;
  for (const auto& f : files) bytes += FileSize(f);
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

const std::vector<std::string> kHtmlPages = Files("html", {"utf8.html", "gbk-meta.html", "gbk-nometa.html"});

void BM_HtmlPages(benchmark::State& state) { Run(state, Extractor::kHtml, kHtmlPages); }
void BM_HtmlPages_html2text(benchmark::State& state) { Run(state, Extractor::kHtml2text, kHtmlPages); }
void BM_HtmlLarge(benchmark::State& state) { Run(state, Extractor::kHtml, {LargePage()}); }
void BM_HtmlLarge_html2text(benchmark::State& state) { Run(state, Extractor::kHtml2text, {LargePage()}); }
void BM_Mht(benchmark::State& state) {
  Run(state, Extractor::kMht, Files("mht", {"archive.mht", "no-closing-boundary.mht"}));
}
void BM_Chm(benchmark::State& state) { Run(state, Extractor::kChm, Files("chm", {"help.chm", "big.chm"})); }
void BM_Mobi(benchmark::State& state) {
  Run(state, Extractor::kMobi, Files("mobi", {"palmdoc.mobi", "huffcdic.azw", "plain.azw3"}));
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
  StartMemoryHelper();  // before anything grows this process
  LargePage();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_helper.to >= 0) close(g_helper.to);
  return 0;
}
