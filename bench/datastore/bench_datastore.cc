// Rows per second of the name indexer's write shape: batches of 1000 t_file upserts, each batch
// one transaction, on a real store made by CreateStores (needs the installed simple.so).
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "datastore/create_stores.h"
#include "datastore/sqlite_store.h"
#include "support/measure/scratch_folder.h"

namespace {

using quorvel::datastore::CommonSQL;
using quorvel::datastore::SqliteStore;

// This is also the step between batches, so successive batches cover adjoining ids without
// overlap. The row count in BM_UpsertChangedRows must stay a multiple of it, or the last batch
// before the wrap would run past the filled rows and insert.
constexpr int kBatch = 1000;

const std::string kUpsert =
    "insert into t_file(id, file_name, modify_time, size, ext, md5, content_status) values(?, ?, ?, ?, ?, ?, ?) "
    "on conflict(id) do update set file_name = excluded.file_name, modify_time = excluded.modify_time, "
    "size = excluded.size, ext = excluded.ext, md5 = excluded.md5, content_status = excluded.content_status";

// Members are built in this order, because dir reads folder, and destroyed in reverse, so the
// store goes before the folder that holds its file.
struct TempStore {
  quorvel::bench::ScratchFolder folder{"quorvel-bench-datastore"};
  std::string dir = folder.path().string();
  std::unique_ptr<SqliteStore> store;

  TempStore() {
    auto made = quorvel::datastore::CreateStores(dir + "/data", QUORVEL_DIST "/bin");
    if (!made) throw std::runtime_error(made.error().text);
    auto opened = SqliteStore::Open(dir + "/data/files.sqlite",
                                    quorvel::datastore::SetupForProgramFolder(QUORVEL_DIST "/bin"));
    if (!opened) throw std::runtime_error(opened.error().text);
    store = std::move(*opened);
  }
};

// The id depends on i alone, so calling again with the same first repeats the ids and turns the
// inserts into updates. For i = 250 the id is /home/user/documents/folder-2/report-250.docx and
// the size is 4250.
std::vector<CommonSQL> Batch(long first, long modify_time) {
  std::vector<CommonSQL> batch;
  batch.reserve(kBatch);
  for (long i = first; i < first + kBatch; ++i) {
    std::string name = fmt::format("report-{}.docx", i);
    batch.push_back({kUpsert,
                     {fmt::format("/home/user/documents/folder-{}/{}", i / 100, name), name, modify_time, i * 17,
                      ".docx", "", 0}});
  }
  return batch;
}

// New files: every upsert inserts a row.
void BM_UpsertNewRows(benchmark::State& state) {
  TempStore t;
  long next = 0;
  for (auto _ : state) {
    // Formatting the rows is kept off the clock, which then covers BatchRun alone.
    state.PauseTiming();
    auto batch = Batch(next, 1700000000);
    next += kBatch;
    state.ResumeTiming();
    t.store->BatchRun(batch);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_UpsertNewRows)->Unit(benchmark::kMillisecond);

// Changed files: every upsert updates an existing row of a 100000-row table.
void BM_UpsertChangedRows(benchmark::State& state) {
  TempStore t;
  constexpr long kRows = 100000;
  for (long first = 0; first < kRows; first += kBatch) t.store->BatchRun(Batch(first, 1700000000));
  long next = 0, time = 1700000001;
  for (auto _ : state) {
    state.PauseTiming();
    // The time starts one past that of the filled rows and grows with each batch, so an update
    // always changes modify_time.
    auto batch = Batch(next, time++);
    // After the batch at 99000 this gives 100000 % 100000 = 0, back to the first rows.
    next = (next + kBatch) % kRows;
    state.ResumeTiming();
    t.store->BatchRun(batch);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_UpsertChangedRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
