// Throughput of the "simple" tokenizer against SQLite's built-in "unicode61" on the same mixed
// Chinese and English text, both called through FTS5's own tokenizer interface.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Adds whole paragraphs, so the result can pass bytes by less than one paragraph but never ends
// inside a UTF-8 character.
std::string MixedText(std::size_t bytes) {
  const std::string paragraph =
      "全文检索是一种将文件中所有文本与检索项匹配的文字资料检索方法。"
      "Full-text search examines all of the words in every stored document as it tries to match "
      "the search criteria. 搜索引擎通常使用倒排索引来加速查询，inverted indexes map each term to the "
      "documents that contain it. 用户输入关键词后，系统返回相关文档列表，并按相关度排序。"
      "Version 3.40 supports FTS5 with custom tokenizers (2024-01-15).\n";
  std::string text;
  while (text.size() < bytes) text += paragraph;
  return text;
}

// A database in memory with simple.so loaded, and one tokenizer instance by name.
class FtsTokenizer {
 public:
  explicit FtsTokenizer(const char* name) {
    sqlite3_open(":memory:", &db_);
    // Extension loading is off by default; this enables it for the C call below, not for SQL's
    // load_extension().
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char* error = nullptr;
    if (sqlite3_load_extension(db_, SIMPLE_EXTENSION, nullptr, &error) != SQLITE_OK) Die(error);
    fts5_api* api = nullptr;
    sqlite3_stmt* stmt = nullptr;
    // The result is not read from a row: fts5() stores the API pointer in api through the bound
    // pointer, which it accepts only under the type name "fts5_api_ptr". If that fails, api stays
    // null, which is tested below.
    sqlite3_prepare_v2(db_, "SELECT fts5(?1)", -1, &stmt, nullptr);
    sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    void* user_data = nullptr;
    if (api == nullptr || api->xFindTokenizer(api, name, &user_data, &methods_) != SQLITE_OK ||
        methods_.xCreate(user_data, nullptr, 0, &instance_) != SQLITE_OK) {
      Die(name);
    }
  }
  ~FtsTokenizer() {
    // Comes before the close, which unloads simple.so and with it the code behind that tokenizer's
    // xDelete.
    methods_.xDelete(instance_);
    sqlite3_close(db_);
  }

  long Count(const std::string& text) {
    long tokens = 0;
    // Captures nothing, so it converts to the C callback; the counter travels as ctx. A return
    // other than SQLITE_OK would stop the tokenizing.
    auto count = [](void* ctx, int, const char*, int, int, int) {
      ++*static_cast<long*>(ctx);
      return SQLITE_OK;
    };
    methods_.xTokenize(instance_, &tokens, FTS5_TOKENIZE_DOCUMENT, text.data(), static_cast<int>(text.size()), count);
    return tokens;
  }

 private:
  static void Die(const char* what) {
    std::fprintf(stderr, "cannot set up tokenizer: %s\n", what ? what : "");
    std::exit(1);
  }
  sqlite3* db_ = nullptr;
  fts5_tokenizer methods_{};
  Fts5Tokenizer* instance_ = nullptr;
};

const std::string& Text() {
  // 1,048,576 bytes or slightly more, built once so that both tokenizers read the same text.
  static const std::string text = MixedText(std::size_t{1} << 20);
  return text;
}

void BM_Tokenize(benchmark::State& state, const char* name) {
  FtsTokenizer tokenizer(name);
  long tokens = 0;
  // Overwritten on each pass, so the counter shows the tokens of one pass, not the sum.
  for (auto _ : state) tokens = tokenizer.Count(Text());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text().size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK_CAPTURE(BM_Tokenize, simple, "simple")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tokenize, unicode61, "unicode61")->Unit(benchmark::kMillisecond);

// Both tokenizers in one run, so their ratio is measured under the same conditions.
void BM_SimpleVsUnicode61(benchmark::State& state) {
  FtsTokenizer simple("simple");
  FtsTokenizer unicode61("unicode61");
  using Clock = std::chrono::steady_clock;
  Clock::duration simple_time{}, unicode61_time{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(simple.Count(Text()));
    // Ends the first measurement and starts the second.
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(unicode61.Count(Text()));
    simple_time += t1 - t0;
    unicode61_time += Clock::now() - t1;
  }
  // d is summed over all iterations, so the bytes are too: 100 passes over 1.05 MB in 0.5 s give
  // 210 MB/s. A zero duration gives 0 instead of a division by zero.
  auto mb_per_s = [&](Clock::duration d) {
    double seconds = std::chrono::duration<double>(d).count();
    return seconds > 0 ? static_cast<double>(state.iterations() * Text().size()) / 1e6 / seconds : 0.0;
  };
  state.counters["simple_MB/s"] = mb_per_s(simple_time);
  state.counters["unicode61_MB/s"] = mb_per_s(unicode61_time);
  // Above 1 means simple is faster: 300 against 150 MB/s gives 2.
  state.counters["simple/unicode61"] = mb_per_s(unicode61_time) > 0 ? mb_per_s(simple_time) / mb_per_s(unicode61_time) : 0;
}
BENCHMARK(BM_SimpleVsUnicode61)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
