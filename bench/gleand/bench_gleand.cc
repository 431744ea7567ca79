// Plain-text extraction throughput (MB/s of input) of a running gleand over HTTP on 127.0.0.1,
// against iconv (for files in another character set) and cat (for UTF-8 files) run as child
// processes on the same folder of mixed-encoding files, with their ratio (goal: 0.5). gleand also
// detects each file's character set and cleans the text; the tools are told the character set.
// gleand's rate counts until each reply has arrived whole (its fixed end checked), as the tools'
// rate counts until their output is written: the JSON parse of the reply is the client's work
// (scoutd's, DecodeExtractReply), not gleand's. The rate with that parse is printed beside it,
// with its own ratio.
//
// Runs the installed gleand (QUORVEL_DIST/bin/gleand) when present, else the built one.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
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

#include "extract/remote/client/extract_reply.h"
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

using Clock = std::chrono::steady_clock;

// One POST "/extract" per file over a kept-alive connection; the reply's text bytes, or -1 when
// an extraction failed. parse: the reply is decoded by scoutd's client; otherwise it
// is read whole and only its fixed end is checked, so that the client's parse is left out of
// gleand's time.
std::int64_t GleandPass(Poco::Net::HTTPClientSession& session, const Corpus& corpus, bool parse) {
  static const std::string kSuccessEnd = R"(","status":0,"error_info":""})";
  std::int64_t text_bytes = 0;
  for (const auto& file : corpus.files) {
    const std::string body = nlohmann::json{{"path", file.path}}.dump();
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/extract", Poco::Net::HTTPMessage::HTTP_1_1);
    request.setContentLength64(static_cast<Poco::Int64>(body.size()));
    request.setContentType("application/json");
    request.setKeepAlive(true);
    session.sendRequest(request) << body;
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    std::string reply;
    // Room for the whole reply at once, so that receiving it copies it once, not at each doubling.
    if (response.hasContentLength()) reply.reserve(static_cast<std::size_t>(response.getContentLength64()));
    Poco::StreamCopier::copyToString(in, reply, 1 << 16);
    if (parse) {
      const auto res = quorvel::extract::remote::client::DecodeExtractReply(reply);
      if (res.HasError()) return -1;
      text_bytes += static_cast<std::int64_t>(res.text.size());
    } else {
      if (!reply.ends_with(kSuccessEnd)) return -1;
      text_bytes += static_cast<std::int64_t>(reply.size() - kSuccessEnd.size() - 8);  // less {"str":"
    }
  }
  return text_bytes;
}

bool IconvCatPass(const Corpus& corpus) {
  for (const auto& file : corpus.files) {
    ChildSpec spec;
    spec.argv = file.charset == "UTF-8"
                    ? std::vector<std::string>{"/bin/cat", file.path}
                    : std::vector<std::string>{"/usr/bin/iconv", "-f", file.charset, "-t", "UTF-8", file.path};
    spec.in = StdStream::Null();
    spec.out = StdStream::Null();
    auto child = ChildProcess::Start(spec);
    if (!child || (*child)->Wait() != 0) return false;
  }
  return true;
}

// gleand and the tools take turns in every iteration, so that their rates, and the ratio, are
// measured under the same load.
void BM_GleandBesideIconvCat(benchmark::State& state, const Corpus* corpus, int port) {
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
  session.setKeepAlive(true);
  Clock::duration parsed{}, read_only{}, tools{};
  std::int64_t text_bytes = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const std::int64_t got = GleandPass(session, *corpus, true);
    parsed += Clock::now() - start;
    start = Clock::now();
    const std::int64_t raw = GleandPass(session, *corpus, false);
    read_only += Clock::now() - start;
    start = Clock::now();
    const bool tools_ok = IconvCatPass(*corpus);
    tools += Clock::now() - start;
    if (got < 0 || raw < 0 || !tools_ok) {
      state.SkipWithError(got < 0 || raw < 0 ? "an extraction failed" : "cannot run iconv or cat");
      return;
    }
    text_bytes += got;
  }
  const auto rate = [&](Clock::duration d) {
    const double seconds = std::chrono::duration<double>(d).count();
    return seconds > 0 ? static_cast<double>(corpus->bytes) * static_cast<double>(state.iterations()) / 1e6 / seconds : 0;
  };
  state.counters["gleand_MB/s"] = rate(read_only);
  state.counters["with_client_parse_MB/s"] = rate(parsed);
  state.counters["iconv_cat_MB/s"] = rate(tools);
  state.counters["ratio"] = rate(read_only) / rate(tools);
  state.counters["ratio_with_client_parse"] = rate(parsed) / rate(tools);
  state.counters["text_MB"] = static_cast<double>(text_bytes) / 1e6 / static_cast<double>(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  const quorvel::bench::ScratchFolder scratch("bench_gleand");
  const fs::path& dir = scratch.path();
  fs::create_directory(dir / "files");
  const Corpus corpus = MakeCorpus(dir / "files");
  auto [gleand, port] = StartGleand(dir);

  benchmark::RegisterBenchmark("gleand_beside_iconv_cat/mixed_encodings", BM_GleandBesideIconvCat, &corpus, port)
      ->UseRealTime();

  benchmark::Initialize(&argc, argv);
  std::printf(
      "gleand_MB/s and ratio: until each reply has arrived whole; with_client_parse_MB/s and\n"
      "ratio_with_client_parse: the client also decodes each reply as scoutd does (its work, not gleand's).\n");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gleand->Kill();
  return 0;
}
