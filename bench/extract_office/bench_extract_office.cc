// Extraction throughput (MB/s of input) and peak memory of the DOCX, PPTX, XLSX, OFD, EPUB and RTF
// extractors over the fixture documents, and of the reference tool unrtf on the same RTF files
// (run as a child process, output to /dev/null). "/large" runs use a few megabytes generated at
// start-up, so that process start-up does not dominate. peak_rss_kb is ru_maxrss: of this process
// for our extractors, of the children (wait4) for the reference tool.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "extract/docx/docx.h"
#include "extract/epub/epub.h"
#include "extract/ofd/ofd.h"
#include "extract/pptx/pptx.h"
#include "extract/util/rtf/rtf.h"
#include "extract/xlxs/xlxs.h"

extern char** environ;

namespace {

namespace ex = quorvel::extract;

std::string Fixture(const std::string& relative) { return std::string(QUORVEL_FIXTURES) + "/" + relative; }

std::int64_t FileSize(const std::string& path) { return static_cast<std::int64_t>(std::filesystem::file_size(path)); }

long SelfPeakKb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// Generated inputs, made once in a scratch folder.
struct Generated {
  std::string dir, rtf, docx;
  Generated() {
    char tmpl[] = "/tmp/bench-office-XXXXXX";
    dir = mkdtemp(tmpl);
    rtf = dir + "/large.rtf";
    std::ofstream out(rtf, std::ios::binary);
    out << "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 SimSun;}}\\f0\n";
    for (int i = 0; i < 40000; ++i)
      out << "Paragraph " << i << " of the report \\'d6\\'d0\\'ce\\'c4 \\u8212? caf\\'e9 {\\b bold} text\\par\n";
    out << "}";
    out.close();

    std::string body = "<w:document xmlns:w='w'><w:body>";
    for (int i = 0; i < 40000; ++i)
      body += "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Paragraph " + std::to_string(i) + " 季度报告 of the report</w:t></w:r></w:p>";
    body += "</w:body></w:document>";
    docx = dir + "/large.docx";
    int err = 0;
    zip_t* za = zip_open(docx.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    zip_file_add(za, "word/document.xml", zip_source_buffer(za, body.data(), body.size(), 0), 0);
    zip_close(za);
  }
  ~Generated() { std::filesystem::remove_all(dir); }
};

const Generated& Inputs() {
  static Generated g;
  return g;
}

void Run(benchmark::State& state, const std::vector<std::string>& files,
         const std::function<void(const std::string&)>& extract) {
  std::int64_t bytes = 0;
  for (const auto& f : files) bytes += FileSize(f);
  for (auto _ : state)
    for (const auto& f : files) extract(f);
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["peak_rss_kb"] = static_cast<double>(SelfPeakKb());
}

// Reference tools are started by a small launcher process forked at start-up: a child started
// straight from this process would report this process's memory as its own peak (Linux carries the
// old high-water mark over exec), so the launcher keeps that inherited figure to a few megabytes.
class Launcher {
 public:
  void Start() {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(to_child[1]);
      close(from_child[0]);
      Serve(to_child[0], from_child[1]);
      _exit(0);
    }
    close(to_child[0]);
    close(from_child[1]);
    out_ = to_child[1];
    in_ = from_child[0];
  }
  ~Launcher() {
    if (pid_ > 0) {
      close(out_);
      close(in_);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Runs argv with stdout and stderr to /dev/null; the child's peak memory in kB, -1 on failure.
  long Run(const std::vector<std::string>& args) {
    if (pid_ <= 0) return -1;
    std::string msg;
    for (const auto& a : args) msg += a + '\0';
    std::uint32_t len = static_cast<std::uint32_t>(msg.size());
    if (write(out_, &len, sizeof len) != sizeof len || write(out_, msg.data(), len) != static_cast<ssize_t>(len)) return -1;
    long peak = -1;
    if (read(in_, &peak, sizeof peak) != sizeof peak) return -1;
    return peak;
  }

 private:
  static void Serve(int in, int out) {
    for (;;) {
      std::uint32_t len = 0;
      if (read(in, &len, sizeof len) != sizeof len) return;
      std::string msg(len, '\0');
      std::size_t got = 0;
      while (got < len) {
        ssize_t n = read(in, msg.data() + got, len - got);
        if (n <= 0) return;
        got += static_cast<std::size_t>(n);
      }
      std::vector<char*> argv;
      for (std::size_t i = 0; i < msg.size(); i += std::strlen(msg.data() + i) + 1) argv.push_back(msg.data() + i);
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      pid_t pid = 0;
      long peak = -1;
      if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage ru{};
        if (wait4(pid, &status, 0, &ru) == pid && WIFEXITED(status) && WEXITSTATUS(status) != 127) peak = ru.ru_maxrss;
      }
      posix_spawn_file_actions_destroy(&actions);
      if (write(out, &peak, sizeof peak) != sizeof peak) return;
    }
  }

  pid_t pid_ = -1;
  int out_ = -1, in_ = -1;
};

Launcher& TheLauncher() {
  static Launcher launcher;
  return launcher;
}

void RunReference(benchmark::State& state, const std::vector<std::string>& files,
                  const std::function<std::vector<std::string>(const std::string&)>& command) {
  std::int64_t bytes = 0;
  for (const auto& f : files) bytes += FileSize(f);
  long peak = 0;
  for (auto _ : state) {
    for (const auto& f : files) {
      long p = TheLauncher().Run(command(f));
      if (p < 0) {
        state.SkipWithError("reference tool could not be run");
        return;
      }
      peak = std::max(peak, p);
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["peak_rss_kb"] = static_cast<double>(peak);
}

std::vector<std::string> RtfFiles(benchmark::State& state) {
  if (state.range(0) == 1) return {Inputs().rtf};
  return {Fixture("rtf/letter.rtf"), Fixture("rtf/gbk.rtf"), Fixture("rtf/unicode.rtf")};
}

void BM_Rtf(benchmark::State& state) {
  Run(state, RtfFiles(state), [](const std::string& f) { benchmark::DoNotOptimize(ex::rtf::StripRichTextFormat(f)); });
}
void BM_Rtf_unrtf(benchmark::State& state) {
  RunReference(state, RtfFiles(state), [](const std::string& f) { return std::vector<std::string>{"unrtf", "--text", f}; });
}
BENCHMARK(BM_Rtf)->ArgName("large")->Arg(0)->Arg(1);
BENCHMARK(BM_Rtf_unrtf)->ArgName("large")->Arg(0)->Arg(1)->UseRealTime();

void BM_Docx(benchmark::State& state) {
  std::vector<std::string> files = state.range(0) == 1 ? std::vector<std::string>{Inputs().docx}
                                                       : std::vector<std::string>{Fixture("docx/report.docx")};
  Run(state, files, [](const std::string& f) { benchmark::DoNotOptimize(ex::docx::ConvertDocx(f)); });
}
BENCHMARK(BM_Docx)->ArgName("large")->Arg(0)->Arg(1);

void BM_Pptx(benchmark::State& state) {
  Run(state, {Fixture("pptx/deck.pptx")}, [](const std::string& f) { benchmark::DoNotOptimize(ex::pptx::ConvertText(f)); });
}
BENCHMARK(BM_Pptx);

void BM_Xlsx(benchmark::State& state) {
  Run(state, {Fixture("xlxs/book.xlsx")}, [](const std::string& f) { benchmark::DoNotOptimize(ex::xlxs::ConvertText(f)); });
}
BENCHMARK(BM_Xlsx);

void BM_Epub(benchmark::State& state) {
  Run(state, {Fixture("epub/book.epub")}, [](const std::string& f) { benchmark::DoNotOptimize(ex::epub::ConvertText(f)); });
}
BENCHMARK(BM_Epub);

void BM_Ofd(benchmark::State& state) {
  Run(state, {Fixture("ofd/outline.ofd")}, [](const std::string& f) { benchmark::DoNotOptimize(ex::ofd::ConvertText(f)); });
}
BENCHMARK(BM_Ofd);

}  // namespace

int main(int argc, char** argv) {
  TheLauncher().Start();  // first, while this process is still small
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
