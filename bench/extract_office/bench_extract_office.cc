// Extraction throughput (MB/s of input) and peak memory of the DOCX, PPTX, XLSX, OFD, EPUB and RTF
// extractors over the fixture documents, and of the reference tool unrtf on the same RTF files
// (run as a child process, output to /dev/null). "/large" runs use a few megabytes generated at
// start-up, so that process start-up does not dominate. peak_rss_kb is ru_maxrss: of this process
// for our extractors, of the children (wait4) for the reference tool.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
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
#include "support/measure/input_set.h"
#include "support/measure/peak_memory.h"
#include "support/measure/scratch_folder.h"
#include "support/measure/tool_launcher.h"

namespace {

namespace ex = quorvel::extract;

std::string Fixture(const std::string& relative) { return std::string(QUORVEL_FIXTURES) + "/" + relative; }

// Generated inputs, made once in a scratch folder.
struct Generated {
  quorvel::bench::ScratchFolder folder{"bench-office"};
  std::string dir = folder.path().string();
  std::string rtf, docx;
  Generated() {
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
};

const Generated& Inputs() {
  static Generated g;
  return g;
}

void Run(benchmark::State& state, const std::vector<std::string>& files,
         const std::function<void(const std::string&)>& extract) {
  const auto bytes = static_cast<std::int64_t>(quorvel::bench::TotalBytes(files));
  for (auto _ : state)
    for (const auto& f : files) extract(f);
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["peak_rss_kb"] = static_cast<double>(quorvel::bench::SelfPeakKb());
}

// Reference tools run from the launcher forked at start-up, so that their peak is their own.
void RunReference(benchmark::State& state, const std::vector<std::string>& files,
                  const std::function<std::vector<std::string>(const std::string&)>& command) {
  const auto bytes = static_cast<std::int64_t>(quorvel::bench::TotalBytes(files));
  long peak = 0;
  for (auto _ : state) {
    for (const auto& f : files) {
      long p = quorvel::bench::TheLauncher().Run(command(f));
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
  quorvel::bench::TheLauncher().Start();  // first, while this process is still small
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
