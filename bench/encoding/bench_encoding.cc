// Character-set detection of plain text: the share of samples read correctly (the decoded text
// equals the original) by ICU alone, uchardet alone and ConvertToUtf8, per set and length; the
// same for other weak-confidence thresholds; how long a leading sample detection needs; and the
// time of detecting on the sample against detecting on the whole text, side by side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "extract/encode/convert_to_utf8.h"
#include "extract/encode/detection_corpus.h"
#include "extract/util/codepage/iconv_decoder.h"

namespace {

namespace encode = quorvel::extract::encode;
namespace codepage = quorvel::extract::codepage;
using quorvel::extract::testing::EncodingRows;
using quorvel::extract::testing::Sample;
using quorvel::extract::testing::SamplesOf;

// With 24 samples a share moves in steps of 1/24, about 0.04, so smaller differences between table
// cells cannot appear.
constexpr int kSamplesPerCell = 24;
constexpr std::size_t kLengths[] = {10, 30, 100, 300, 2000};

// What the text reads as from the set: the converted text, or the bytes unchanged when the
// conversion fails (as ConvertToUtf8 does).
std::string ReadAs(const std::string& bytes, const std::string& from) {
  // kStop and the check of complete make one bad byte reject the whole conversion. A wrong guess
  // therefore hands back the raw bytes, which still count as right when the original text is the
  // same bytes, as with plain ASCII.
  auto converted = codepage::IconvToUtf8(bytes, from, codepage::OnInvalid::kStop);
  if (converted && converted->complete && !converted->text.empty()) return converted->text;
  return bytes;
}

// ICU is given all the bytes it is passed, with no sampling here, and its choice is renamed to a
// name that iconv accepts, because ReadAs converts with iconv.
std::string IcuAlone(const std::string& bytes) {
  return encode::IconvCharsetName(encode::ChooseCharset(encode::DetectCharsets(bytes)));
}

// A sample counts only when the whole text is equal, so one wrong character loses it: 18 of 24
// gives 0.75. The samples must not be empty, since 0.0 / 0.0 is not a number.
template <typename Read>
double Share(const std::vector<Sample>& samples, Read read) {
  int right = 0;
  for (const auto& s : samples) right += read(s) == s.original ? 1 : 0;
  return static_cast<double>(right) / static_cast<double>(samples.size());
}

void PrintDetectionTable() {
  std::printf("detection table: share read correctly, %d samples per cell (ICU / uchardet / ours)\n",
              kSamplesPerCell);
  std::printf("%-14s", "set \\ bytes");
  for (auto n : kLengths) std::printf("  %17zu", n);
  std::printf("\n");
  for (const auto& row : EncodingRows()) {
    std::printf("%-14s", row.label);
    for (auto n : kLengths) {
      const auto samples = SamplesOf(row, n, kSamplesPerCell);
      const double icu = Share(samples, [](const Sample& s) { return ReadAs(s.bytes, IcuAlone(s.bytes)); });
      const double uc = Share(samples, [](const Sample& s) { return ReadAs(s.bytes, encode::DetectWithUchardet(s.bytes)); });
      // This takes the full path of ConvertToUtf8, while the two columns before it pair a bare
      // detector with ReadAs.
      const double ours = Share(samples, [](const Sample& s) { return encode::ConvertToUtf8(s.bytes).text; });
      // A tie is not flagged. The smallest real gap is 1/24, far above the 1e-9 margin.
      const char* flag = (ours + 1e-9 < icu || ours + 1e-9 < uc) ? "!" : " ";
      std::printf("  %4.2f/%4.2f/%4.2f%s", icu, uc, ours, flag);
    }
    std::printf("\n");
  }
  std::printf("(! marks a cell where ours is below ICU or uchardet)\n\n");
}

void PrintThresholdTable() {
  std::printf("weak-confidence threshold: cells where ours is below ICU or uchardet, and mean share\n");
  // ICU reports confidence from 0 to 100, so 101 lies above whatever it can report and serves as
  // the far end of the scan.
  for (int t : {0, 10, 20, 30, 40, 50, 60, 70, 80, 101}) {
    int below = 0;
    double sum = 0;
    int cells = 0;
    for (const auto& row : EncodingRows()) {
      for (auto n : kLengths) {
        const auto samples = SamplesOf(row, n, kSamplesPerCell);
        const double icu = Share(samples, [](const Sample& s) { return ReadAs(s.bytes, IcuAlone(s.bytes)); });
        const double uc = Share(samples, [](const Sample& s) { return ReadAs(s.bytes, encode::DetectWithUchardet(s.bytes)); });
        // The threshold is passed to DetectCharset directly, and ReadAs does the conversion, so
        // that only t differs between the rows of this table.
        const double ours = Share(samples, [t](const Sample& s) { return ReadAs(s.bytes, encode::DetectCharset(s.bytes, t)); });
        below += (ours + 1e-9 < icu || ours + 1e-9 < uc) ? 1 : 0;
        sum += ours;
        ++cells;
      }
    }
    // The mean gives each set and length the same weight. The mark appears only while
    // kWeakConfidence is one of the listed thresholds, so add a new value to the list when
    // changing the constant.
    std::printf("  threshold %3d: %2d cells below, mean share %.3f%s\n", t, below, sum / cells,
                t == encode::kWeakConfidence ? "  (chosen)" : "");
  }
  std::printf("\n");
}

void PrintSampleTable() {
  constexpr std::size_t kWhole = 256 * 1024;
  std::printf("leading sample: share of %zu-byte texts read correctly when detection reads only the sample\n", kWhole);
  // The last size covers the whole text and is the baseline that the shorter samples are compared
  // with.
  const std::size_t sizes[] = {256, 1024, 2048, 4096, 8192, 16384, 65536, kWhole};
  std::printf("%-14s", "set \\ sample");
  for (auto s : sizes) std::printf(" %7zu", s);
  std::printf("\n");
  for (const auto& row : EncodingRows()) {
    // Only 4 samples per set, as each is 256 KB and is read once per size, so shares here move in
    // steps of 0.25.
    const auto samples = SamplesOf(row, kWhole, 4);
    std::printf("%-14s", row.label);
    for (auto size : sizes) {
      const double share = Share(samples, [size](const Sample& s) {
        // Only detection is limited to the sample. The conversion still runs over all the bytes,
        // so a wrong choice from a short sample loses the whole text.
        return ReadAs(s.bytes, encode::DetectCharset(encode::LeadingSample(s.bytes, size)));
      });
      std::printf(" %7.2f", share);
    }
    std::printf("\n");
  }
  std::printf("\n");
}

// The label must equal a row's label exactly, so the labels listed in main have to follow those of
// EncodingRows.
std::string LongText(const char* label) {
  for (const auto& row : EncodingRows())
    if (std::string(row.label) == label) return SamplesOf(row, 1'000'000, 1).front().bytes;
  return "";
}

void BM_ConvertLeadingSample(benchmark::State& state, const char* label) {
  const std::string bytes = LongText(label);
  for (auto _ : state) benchmark::DoNotOptimize(encode::ConvertToUtf8(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ConvertDetectingWholeText(benchmark::State& state, const char* label) {
  const std::string bytes = LongText(label);
  // Detection here is ICU alone over the full megabyte, followed by the same kind of strict
  // conversion as in the tables.
  for (auto _ : state) benchmark::DoNotOptimize(ReadAs(bytes, IcuAlone(bytes)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

// The tables are printed before the command line is read, so they appear on every run, even when a
// filter selects few benchmarks. Registration has to come before RunSpecifiedBenchmarks, which
// runs what is registered by then.
int main(int argc, char** argv) {
  PrintDetectionTable();
  PrintThresholdTable();
  PrintSampleTable();
  for (const char* label : {"UTF-8", "GB18030", "Windows-1252"}) {
    benchmark::RegisterBenchmark((std::string("convert_1MB/leading_sample/") + label).c_str(),
                                 BM_ConvertLeadingSample, label);
    benchmark::RegisterBenchmark((std::string("convert_1MB/whole_text_detection/") + label).c_str(),
                                 BM_ConvertDetectingWholeText, label);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
