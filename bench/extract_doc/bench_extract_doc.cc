// Throughput (MB/s of input) and peak memory of the Word and PowerPoint binary extractors, against
// the command-line tools antiword and catdoc (Word) and catppt (PowerPoint) on the same files: the
// fixture documents, and one large document of each kind that LibreOffice makes at start-up when
// it is installed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "extract/doc/doc.h"
#include "extract/ppt/ppt.h"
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

// One iteration reads the whole set, which is why the rate is worked out from in->bytes, the size
// of all its files together. The state keeps only a pointer to the set, so the set must outlive
// the run.
void BM_Quorvel(benchmark::State& state, const InputSet* in,
                std::function<std::string(const std::string&)> extract) {
  for (auto _ : state)
    for (const auto& f : in->files) benchmark::DoNotOptimize(extract(f));
  quorvel::bench::SetMbPerSecond(state, in->bytes);
  // A process's peak never falls, so a set that runs after a larger one reports at least the
  // larger one's figure.
  state.counters["peak_rss_MB"] = static_cast<double>(quorvel::bench::SelfPeakKb()) / 1024.0;
}

// The tool runs from the launcher, so that its peak is its own and not this process's.
void BM_Tool(benchmark::State& state, const InputSet* in, std::vector<std::string> command) {
  long peak_kb = 0;
  for (auto _ : state) {
    for (const auto& f : in->files) {
      // The path goes last, after the tool's options, and is taken off again straight after the
      // run, so the next file does not see the previous one.
      command.push_back(f);
      long kb = quorvel::bench::TheLauncher().Run(command);
      command.pop_back();
      // A negative result means that the tool did not run. The return is needed because
      // SkipWithError does not leave the loop by itself.
      if (kb < 0) {
        state.SkipWithError(("cannot run " + command[0]).c_str());
        return;
      }
      // The files run one after another, so the peak is the largest single run and not a sum.
      peak_kb = std::max(peak_kb, kb);
    }
  }
  quorvel::bench::SetMbPerSecond(state, in->bytes);
  state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
}

// A large document made by LibreOffice from generated text; none when LibreOffice fails.
std::vector<std::string> MakeLarge(const fs::path& dir, const std::string& source_name,
                                   const std::string& source, const std::string& filter,
                                   const std::string& out_name) {
  // The temporary stream is closed at the end of this statement, so the text is fully on disk
  // before LibreOffice opens it.
  std::ofstream(dir / source_name) << source;
  // A profile inside the scratch folder keeps this run apart from a LibreOffice that the user has
  // open. The result of the run is not looked at: the output file's existence below decides.
  RunTool({"libreoffice", "-env:UserInstallation=file://" + (dir / "profile").string(), "--headless",
           "--convert-to", filter, "--outdir", dir.string(), (dir / source_name).string()});
  if (!fs::exists(dir / out_name)) return {};
  return {(dir / out_name).string()};
}

std::string LargeHtml() {
  std::string html = "<html><head><meta charset=\"utf-8\"></head><body>";
  for (int i = 0; i < 4000; ++i)
    html += "<p>Paragraph " + std::to_string(i) +
            ": the quarterly report covers revenue and hiring. 季度报告涵盖收入和招聘。</p>";
  return html + "</body></html>";
}

// Builds 300 slides of 3 boxes, 900 in all. The boxes are 4 cm high and start at 2, 7 and 12 cm,
// so they do not overlap.
std::string LargeFodp() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
      "office:version=\"1.2\" "
      "office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
      "<office:body><office:presentation>";
  for (int i = 0; i < 300; ++i) {
    xml += "<draw:page draw:name=\"p" + std::to_string(i) + "\">";
    for (int box = 0; box < 3; ++box)
      xml += "<draw:frame svg:x=\"2cm\" svg:y=\"" + std::to_string(2 + 5 * box) +
             "cm\" svg:width=\"20cm\" svg:height=\"4cm\"><draw:text-box><text:p>Slide " +
             std::to_string(i) + " box " + std::to_string(box) +
             ": revenue, costs and hiring. 收入、成本和招聘。</text:p></draw:text-box></draw:frame>";
    xml += "</draw:page>";
  }
  return xml + "</office:presentation></office:body></office:document>";
}

// A failure costs its text, as in the service.
std::string Guarded(std::string (*extract)(const std::string&), const std::string& path) {
  // Only ExtractFailure is turned into text. Other exceptions pass through and end the run.
  try {
    return extract(path);
  } catch (const quorvel::extract::ExtractFailure& e) {
    return e.what();
  }
}

std::string PptText(const std::string& path) { return Guarded(quorvel::extract::ppt::ConvertText, path); }
std::string DocText(const std::string& path) { return Guarded(quorvel::extract::doc::ConvertText, path); }

}  // namespace

int main(int argc, char** argv) {
  // A forked child starts with its parent's memory, which can show in its measured peak. Forking
  // before the large texts are built keeps that share small.
  quorvel::bench::TheLauncher().Start();  // first, while this process is still small
  const quorvel::bench::ScratchFolder scratch("bench_extract_doc");
  const fs::path& dir = scratch.path();

  std::vector<InputSet> sets;
  sets.push_back(MakeSet("doc/fixtures", FixtureFiles("doc", {"english.doc", "chinese.doc"})));
  sets.push_back(MakeSet("ppt/fixtures", FixtureFiles("ppt", {"deck.ppt", "outline.ppt"})));
  // LibreOffice names its output after the source, so large.html becomes large.doc, and the last
  // argument must match. When nothing was made, the set is left out and its benchmarks are not
  // registered.
  if (auto f = MakeLarge(dir, "large.html", LargeHtml(), "doc:MS Word 97", "large.doc"); !f.empty())
    sets.push_back(MakeSet("doc/large", f));
  if (auto f = MakeLarge(dir, "large.fodp", LargeFodp(), "ppt", "large.ppt"); !f.empty())
    sets.push_back(MakeSet("ppt/large", f));

  // The benchmarks keep &set, so this must loop by reference, and sets must not grow from here on,
  // as that could move its elements.
  for (const InputSet& set : sets) {
    // The prefix of the set's name selects the extractor and the tools, so a new set must be named
    // doc/ or it is treated as PowerPoint.
    const bool word = set.name.rfind("doc/", 0) == 0;
    if (word) {
      benchmark::RegisterBenchmark(("quorvel/" + set.name).c_str(), BM_Quorvel, &set,
                                   DocText);
      // The tool works in another process, so this process's CPU time says little about it. Real
      // time is what the rate has to rest on.
      benchmark::RegisterBenchmark(("antiword/" + set.name).c_str(), BM_Tool, &set,
                                   std::vector<std::string>{"antiword", "-m", "UTF-8.txt"})
          ->UseRealTime();
      benchmark::RegisterBenchmark(("catdoc/" + set.name).c_str(), BM_Tool, &set,
                                   std::vector<std::string>{"catdoc", "-d", "utf-8"})
          ->UseRealTime();
    } else {
      benchmark::RegisterBenchmark(("quorvel/" + set.name).c_str(), BM_Quorvel, &set, PptText);
      benchmark::RegisterBenchmark(("catppt/" + set.name).c_str(), BM_Tool, &set,
                                   std::vector<std::string>{"catppt", "-d", "utf-8"})
          ->UseRealTime();
    }
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
