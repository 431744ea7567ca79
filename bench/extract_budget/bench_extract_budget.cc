// What the per-document worker costs, side by side in one run:
// - plain-text extraction in the process against in a worker process (the fork's cost);
// - 100 ordinary PDFs through vellumd, alone and with one hostile PDF in the queue beside them.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <nlohmann/json.hpp>

#include "extract/convert/convert.h"
#include "platform/process.h"
#include "support/post_json.h"
#include "support/scratch_dir.h"
#include "tools/budget/hostile_documents.h"

namespace {

using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

ScratchDir& Dir() {
  static ScratchDir dir;
  return dir;
}

std::string PlainText() {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of an ordinary text file\n";
  return text;  // about 12 KB
}

void BM_PlainTextInProcess(benchmark::State& state) {
  const std::string path = Dir() / "plain.txt";
  WriteText(path, PlainText());
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::extract::convert::GetText(path));
  state.SetItemsProcessed(state.iterations());
}

void BM_PlainTextInWorker(benchmark::State& state) {
  const std::string path = Dir() / "plain.txt";
  WriteText(path, PlainText());
  quorvel::extract::convert::BoundedText extraction(quorvel::extract::isolate::Budget{});
  for (auto _ : state) benchmark::DoNotOptimize(extraction.Get(path));
  state.SetItemsProcessed(state.iterations());
}

int FreePort() {
  Poco::Net::ServerSocket s(Poco::Net::SocketAddress("127.0.0.1", 0));
  return s.address().port();
}

int Post(int port, const std::string& path) {
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
  session.setTimeout(Poco::Timespan(600, 0));
  Poco::Net::HTTPResponse response;
  const std::string reply =
      quorvel::bench::PostJson(session, "/extract", nlohmann::json{{"path", path}}.dump(), response);
  return nlohmann::json::parse(reply)["status"].get<int>();
}

// 100 ordinary PDFs from 4 clients (as the content indexer's calls could overlap), with or
// without a hostile PDF (nested drawings, bounded at 60 s) sent first.
// Waits (at most 5 s) until the freshly started vellumd answers a request for pdf.
void WaitServing(int port, const std::string& pdf) {
  for (int i = 0; i < 100; ++i) {
    try {
      Post(port, pdf);
      return;
    } catch (const Poco::Exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

void BM_VellumdPdfs(benchmark::State& state) {
  const bool hostile = state.range(0) != 0;
  ScratchDir& dir = Dir();
  WriteText(dir / "nested.pdf", quorvel::testing::NestedDrawingsPdf());
  for (int i = 0; i < 100; ++i) {
    WriteText(dir / ("doc" + std::to_string(i) + ".pdf"), quorvel::testing::PlainPdf("ordinary document " + std::to_string(i)));
  }
  const int port = FreePort();
  quorvel::platform::ChildSpec spec;
  spec.argv = {VELLUMD_PROGRAM, "--port", std::to_string(port), "--maxsize", "1200000", "--cmapurl", dir / "cmaps/"};
  spec.in = quorvel::platform::StdStream::Null();
  auto child = quorvel::platform::ChildProcess::Start(spec);
  if (!child) {
    state.SkipWithError(child.error().text.c_str());
    return;
  }
  WaitServing(port, dir / "doc0.pdf");
  for (auto _ : state) {
    std::jthread bad;
    if (hostile) {
      bad = std::jthread([&] {
        try {
          Post(port, dir / "nested.pdf");
        } catch (const std::exception&) {
          // vellumd killed under it at the end of the run
        }
      });
    }
    if (hostile) std::this_thread::sleep_for(std::chrono::milliseconds(100));  // in the queue first
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> next{0}, failed{0};
    {
      std::vector<std::jthread> clients;
      for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&] {
          for (int i; (i = next++) < 100;) {
            if (Post(port, dir / ("doc" + std::to_string(i) + ".pdf")) != 0) ++failed;
          }
        });
      }
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (failed) state.SkipWithError("an ordinary PDF failed");
    state.PauseTiming();
    (*child)->Kill();  // the hostile request is not waited for: the next run starts a fresh vellumd
    bad = {};
    auto again = quorvel::platform::ChildProcess::Start(spec);
    if (!again) {
      state.SkipWithError(again.error().text.c_str());
      return;
    }
    child = again;
    WaitServing(port, dir / "doc0.pdf");
    state.ResumeTiming();
  }
  (*child)->Kill();
}

BENCHMARK(BM_PlainTextInProcess);
BENCHMARK(BM_PlainTextInWorker);
BENCHMARK(BM_VellumdPdfs)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
