// The reply of "/search" written as text, on the pages that the searches of bench_localapi
// return from a generated index (default 100,000 rows; QUORVEL_REPLY_ROWS changes that): by
// building the nlohmann tree and dumping it (the peer) against writing the text straight from
// the records (fields::JsonText), and, as the floor, copying a text of the same length. Each case
// reports bytes per reply and MB/s.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bean/result_json.h"
#include "bean/search_info.h"
#include "service/config/config.h"
#include "service/config/setup.h"
#include "service/search.h"
#include "support/index/index_generator.h"
#include "support/search_mix.h"
#include "support/measure/env.h"
#include "util/fields/json.h"
#include "util/fields/json_text.h"

namespace {

using quorvel::bean::FileInfo;
using quorvel::bean::SearchInfo;

// The pages of the three searches, each of the default 100 rows.
const std::vector<std::vector<FileInfo>>& Pages() {
  static const std::vector<std::vector<FileInfo>> pages = [] {
    auto& index = quorvel::bench::SharedIndex([] {
      quorvel::bench::IndexShape shape;
      shape.rows = quorvel::bench::FromEnv("QUORVEL_REPLY_ROWS", 100000);
      shape.text_rows = shape.rows / 10;
      return shape;
    });
    quorvel::config::ConfigTable table(index.stores().ConfigStore());
    quorvel::config::Setup setup(table);
    std::vector<std::vector<FileInfo>> out;
    for (SearchInfo request : quorvel::bench::SearchMix())
      out.push_back(quorvel::service::ComplexSearch({index.stores(), setup}, request, request.FileCati).FileInfos);
    return out;
  }();
  return pages;
}

quorvel::bean::Meta PageMeta() {
  quorvel::bean::Meta meta;
  meta.Status = meta.Name = meta.Message = "success";
  meta.Total = "-1";
  return meta;
}

std::string TreeThenDump(const std::vector<FileInfo>& page) {
  quorvel::bean::Result result;
  result.Data = quorvel::fields::EncodeValue(page);
  result.Meta = PageMeta();
  return quorvel::bean::EncodeResult(result);
}

std::string WrittenStraight(const std::vector<FileInfo>& page) {
  return quorvel::bean::EncodeResultOf(page, PageMeta());
}

void Report(benchmark::State& state, std::size_t bytes) {
  state.counters["reply_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ReplyTreeThenDump(benchmark::State& state) {
  const auto& page = Pages()[static_cast<std::size_t>(state.range(0))];
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = TreeThenDump(page);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  Report(state, bytes);
}

void BM_ReplyWrittenStraight(benchmark::State& state) {
  const auto& page = Pages()[static_cast<std::size_t>(state.range(0))];
  if (WrittenStraight(page) != TreeThenDump(page)) state.SkipWithError("the texts differ");
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = WrittenStraight(page);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  Report(state, bytes);
}

// The floor: a new string of the reply's length, copied from one made before.
void BM_ReplyCopyFloor(benchmark::State& state) {
  const std::string made = TreeThenDump(Pages()[static_cast<std::size_t>(state.range(0))]);
  for (auto _ : state) {
    std::string text(made.size(), '\0');
    std::memcpy(text.data(), made.data(), made.size());
    benchmark::DoNotOptimize(text);
  }
  Report(state, made.size());
}

// kind 0: by name, 1: by folder, 2: by content with fragments.
BENCHMARK(BM_ReplyTreeThenDump)->ArgName("kind")->DenseRange(0, 2);
BENCHMARK(BM_ReplyWrittenStraight)->ArgName("kind")->DenseRange(0, 2);
BENCHMARK(BM_ReplyCopyFloor)->ArgName("kind")->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
