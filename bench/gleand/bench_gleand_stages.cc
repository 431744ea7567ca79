// Where gleand's time goes on bench_gleand's plain-text files: each stage of one request timed
// alone, in MB/s of input (the folder's bytes per iteration), so the stages can be set beside
// the whole request's rate. convert_to_utf8 includes the detection on the sample;
// convert_known_charset is the conversion alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cmd/gleand/extract_handler.h"
#include "extract/convert/convert.h"
#include "extract/convert/fix_utf.h"
#include "extract/encode/convert_to_utf8.h"
#include "extract/remote/bean/extract_bean.h"
#include "extract/remote/client/extract_reply.h"
#include "extract/txt/txt.h"
#include "extract/util/codepage/iconv_decoder.h"
#include "extract/util/utf8/well_formed.h"
#include "extract/util/isolate/isolated_child.h"
#include "support/measure/scratch_folder.h"
#include "text_corpus.h"

namespace {

namespace fs = std::filesystem;
using quorvel::bench::gleand::Corpus;
namespace convert = quorvel::extract::convert;
namespace encode = quorvel::extract::encode;
namespace codepage = quorvel::extract::codepage;
namespace isolate = quorvel::extract::isolate;
namespace bean = quorvel::extract::remote::bean;

// Prepared once by main and then only read: each benchmark gets a const pointer, so one stage's
// run can't change another's input. The vectors run parallel to corpus.files, so raw[i],
// charset[i], utf8[i], cleaned[i] and replies[i] all come from file i, and BM_ConvertKnownCharset
// relies on that pairing.
struct Stages {
  Corpus corpus;
  std::vector<std::string> raw;      // the files' bytes
  std::vector<std::string> charset;  // as detected on the leading sample
  std::vector<std::string> utf8;     // converted
  std::vector<std::string> cleaned;  // cleaned
  std::vector<std::string> replies;  // JSON replies
};

// corpus.bytes is the input of one iteration; the counter flag multiplies it by the iterations and
// divides by the measured time. With 10,000,000 bytes, 5 iterations in 2 s give 10 * 5 / 2 = 25
// MB/s. Each benchmark must therefore go through the whole corpus once per iteration. Later stages
// also count the files' original bytes, not the size of their own input, so the rates stay
// comparable.
void SetThroughput(benchmark::State& state, const Corpus& corpus) {
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(corpus.bytes) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// Opens the files by path in every iteration. main has already read each of them once, so this
// usually measures reads from the page cache rather than from the disk.
void BM_Read(benchmark::State& state, const Stages* s) {
  for (auto _ : state)
    for (const auto& f : s->corpus.files) benchmark::DoNotOptimize(quorvel::extract::txt::ConvertText(f.path));
  SetThroughput(state, s->corpus);
}

void BM_DetectSample(benchmark::State& state, const Stages* s) {
  for (auto _ : state)
    for (const auto& r : s->raw) benchmark::DoNotOptimize(encode::DetectCharset(encode::LeadingSample(r)));
  SetThroughput(state, s->corpus);
}

void BM_ConvertToUtf8(benchmark::State& state, const Stages* s) {
  for (auto _ : state)
    for (const auto& r : s->raw) benchmark::DoNotOptimize(encode::ConvertToUtf8(r));
  SetThroughput(state, s->corpus);
}

// The conversion alone, the character set already known: what ConvertToUtf8 does after detection.
void BM_ConvertKnownCharset(benchmark::State& state, const Stages* s) {
  for (auto _ : state)
    for (std::size_t i = 0; i < s->raw.size(); ++i) {
      // Text already in UTF-8 needs no iconv: the cost is one check of the bytes and one copy of
      // them.
      if (s->charset[i] == "UTF-8") {
        benchmark::DoNotOptimize(quorvel::extract::utf8::IsWellFormed(s->raw[i]));
        benchmark::DoNotOptimize(std::string(s->raw[i]));
      } else {
        benchmark::DoNotOptimize(codepage::IconvToUtf8(s->raw[i], s->charset[i], codepage::OnInvalid::kStop));
      }
    }
  SetThroughput(state, s->corpus);
}

void BM_CleanText(benchmark::State& state, const Stages* s) {
  for (auto _ : state)
    for (const auto& u : s->utf8) benchmark::DoNotOptimize(convert::CleanText(u));
  SetThroughput(state, s->corpus);
}

void BM_EncodeReply(benchmark::State& state, const Stages* s) {
  for (auto _ : state)
    for (const auto& c : s->cleaned) {
      // The reply is built inside the timed loop, so copying the text into Str counts as part of
      // this stage.
      bean::ExtractRes res;
      res.Str = c;
      res.Status = bean::kExtractOk;
      benchmark::DoNotOptimize(quorvel::gleand::EncodeExtractReply(res));
    }
  SetThroughput(state, s->corpus);
}

// What scoutd's client (and the bench's) does with each reply.
void BM_ParseReply(benchmark::State& state, const Stages* s) {
  for (auto _ : state)
    for (const auto& r : s->replies)
      benchmark::DoNotOptimize(quorvel::extract::remote::client::DecodeExtractReply(r));
  SetThroughput(state, s->corpus);
}

// The worker alone: fork, limits, and the text back over the pipe.
void BM_WorkerTransfer(benchmark::State& state, const Stages* s) {
  // One default budget serves every run. The lambda takes the text by reference, and its copy into
  // the TextResult is part of the measured time.
  const isolate::Budget budget;
  for (auto _ : state)
    for (const auto& c : s->cleaned)
      benchmark::DoNotOptimize(isolate::RunBounded(budget, [&c] { return quorvel::extract::TextResult{c, ""}; }));
  SetThroughput(state, s->corpus);
}

void BM_GetTextUnbounded(benchmark::State& state, const Stages* s) {
  for (auto _ : state)
    for (const auto& f : s->corpus.files) benchmark::DoNotOptimize(convert::GetText(f.path));
  SetThroughput(state, s->corpus);
}

void BM_GetTextBounded(benchmark::State& state, const Stages* s) {
  // Built before the loop, so its construction is not timed and one object serves all files and
  // iterations. BM_GetTextUnbounded makes the matching call without a budget; the gap between the
  // two rates is the price of the bounds.
  convert::BoundedText extraction(isolate::Budget{});
  for (auto _ : state)
    for (const auto& f : s->corpus.files) benchmark::DoNotOptimize(extraction.Get(f.path));
  SetThroughput(state, s->corpus);
}

}  // namespace

int main(int argc, char** argv) {
  // Has to outlive the runs: the read and whole-request benchmarks open the files under this
  // folder again in each iteration.
  const quorvel::bench::ScratchFolder scratch("bench_gleand_stages");
  Stages s;
  s.corpus = quorvel::bench::gleand::MakeCorpus(scratch.path());
  // Each step takes the back() of the vector filled just before it, so the order of these lines
  // matters and every vector gets exactly one entry per file.
  for (const auto& f : s.corpus.files) {
    s.raw.push_back(quorvel::extract::txt::ConvertText(f.path));
    // The detected name is kept rather than the corpus's own charset, so the known-charset stage
    // converts with what detection really yields.
    s.charset.push_back(encode::DetectCharset(encode::LeadingSample(s.raw.back())));
    s.utf8.push_back(encode::ConvertToUtf8(s.raw.back()).text);
    s.cleaned.push_back(convert::CleanText(s.utf8.back()));
    bean::ExtractRes res;
    res.Str = s.cleaned.back();
    s.replies.push_back(bean::EncodeExtractRes(res));
  }
  // Registration stores the pointer to s, not a copy, so s must stay alive and unchanged until
  // RunSpecifiedBenchmarks returns.
  benchmark::RegisterBenchmark("stage/read", BM_Read, &s);
  benchmark::RegisterBenchmark("stage/detect_sample", BM_DetectSample, &s);
  benchmark::RegisterBenchmark("stage/convert_to_utf8", BM_ConvertToUtf8, &s);
  benchmark::RegisterBenchmark("stage/convert_known_charset", BM_ConvertKnownCharset, &s);
  benchmark::RegisterBenchmark("stage/clean_text", BM_CleanText, &s);
  benchmark::RegisterBenchmark("stage/encode_reply", BM_EncodeReply, &s);
  benchmark::RegisterBenchmark("stage/parse_reply_client", BM_ParseReply, &s);
  // Wall-clock time, because the default counts only this thread's CPU time and would miss what
  // the forked worker spends.
  benchmark::RegisterBenchmark("stage/worker_transfer", BM_WorkerTransfer, &s)->UseRealTime();
  benchmark::RegisterBenchmark("whole/get_text", BM_GetTextUnbounded, &s);
  benchmark::RegisterBenchmark("whole/get_text_bounded", BM_GetTextBounded, &s)->UseRealTime();
  // Takes benchmark flags such as the name filter out of argv, so it must come before the run. The
  // preparation above is done in full whatever the filter selects.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
