// Plain-text extraction throughput (MB/s of input) of a running gleand over HTTP on 127.0.0.1,
// against iconv (for files in another character set) and cat (for UTF-8 files) run as child
// processes on the same folder of mixed-encoding files. gleand also detects each file's character
// set and cleans the text; the tools are told the character set.
//
// Runs the installed gleand (QUORVEL_DIST/bin/gleand) when present, else the built one.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "support/measure/scratch_folder.h"
#include "text_corpus.h"

namespace {

namespace fs = std::filesystem;
using quorvel::platform::ChildProcess;
using quorvel::platform::ChildSpec;
using quorvel::platform::StdStream;
using quorvel::bench::gleand::Corpus;
using quorvel::bench::gleand::MakeCorpus;

std::string GleandProgram() {
  const std::string installed = std::string(QUORVEL_DIST) + "/bin/gleand";
  return fs::exists(installed) ? installed : GLEAND_PROGRAM;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts gleand in dir and waits (bounded) for its PortFile.
std::pair<std::shared_ptr<ChildProcess>, int> StartGleand(const fs::path& dir) {
  ChildSpec spec;
  spec.argv = {GleandProgram(), "-app_port_file", (dir / "gleand_port").string(), "-app_log_path",
               (dir / "log/gleand_log").string(), "-ppid", std::to_string(::getpid())};
  spec.working_folder = dir.string();
  spec.in = StdStream::Null();
  spec.out = StdStream::Null();
  auto child = ChildProcess::Start(spec);
  if (!child) throw std::runtime_error(child.error().text);
  for (int i = 0; i < 600 && ReadText(dir / "gleand_port").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const int port = std::atoi(ReadText(dir / "gleand_port").c_str());
  if (port == 0) throw std::runtime_error("gleand wrote no port");
  return {*child, port};
}

void SetThroughput(benchmark::State& state, const Corpus& corpus) {
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(corpus.bytes) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GleandHttp(benchmark::State& state, const Corpus* corpus, int port) {
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
  session.setKeepAlive(true);
  std::uint64_t text_bytes = 0;
  for (auto _ : state) {
    for (const auto& file : corpus->files) {
      const std::string body = nlohmann::json{{"path", file.path}}.dump();
      Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/extract", Poco::Net::HTTPMessage::HTTP_1_1);
      request.setContentLength64(static_cast<Poco::Int64>(body.size()));
      request.setContentType("application/json");
      request.setKeepAlive(true);
      session.sendRequest(request) << body;
      Poco::Net::HTTPResponse response;
      std::string reply;
      Poco::StreamCopier::copyToString(session.receiveResponse(response), reply);
      const auto res = nlohmann::json::parse(reply, nullptr, false);
      if (res.is_discarded() || res.value("status", 1) != 0) {
        state.SkipWithError(("extraction failed: " + reply.substr(0, 200)).c_str());
        return;
      }
      text_bytes += res["str"].get_ref<const std::string&>().size();
    }
  }
  SetThroughput(state, *corpus);
  state.counters["text_MB"] = static_cast<double>(text_bytes) / 1e6 / static_cast<double>(state.iterations());
}

void BM_IconvCat(benchmark::State& state, const Corpus* corpus) {
  for (auto _ : state) {
    for (const auto& file : corpus->files) {
      ChildSpec spec;
      spec.argv = file.charset == "UTF-8"
                      ? std::vector<std::string>{"/bin/cat", file.path}
                      : std::vector<std::string>{"/usr/bin/iconv", "-f", file.charset, "-t", "UTF-8", file.path};
      spec.in = StdStream::Null();
      spec.out = StdStream::Null();
      auto child = ChildProcess::Start(spec);
      if (!child || (*child)->Wait() != 0) {
        state.SkipWithError(("cannot run " + spec.argv[0]).c_str());
        return;
      }
    }
  }
  SetThroughput(state, *corpus);
}

}  // namespace

int main(int argc, char** argv) {
  const quorvel::bench::ScratchFolder scratch("bench_gleand");
  const fs::path& dir = scratch.path();
  fs::create_directory(dir / "files");
  const Corpus corpus = MakeCorpus(dir / "files");
  auto [gleand, port] = StartGleand(dir);

  benchmark::RegisterBenchmark("gleand_http/mixed_encodings", BM_GleandHttp, &corpus, port)->UseRealTime();
  benchmark::RegisterBenchmark("iconv_cat/mixed_encodings", BM_IconvCat, &corpus)->UseRealTime();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gleand->Kill();
  return 0;
}
