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

namespace {

namespace fs = std::filesystem;
using quorvel::platform::ChildProcess;
using quorvel::platform::ChildSpec;
using quorvel::platform::StdStream;

struct TextFile {
  std::string path;
  std::string charset;  // as iconv names it; "UTF-8" files are read with cat
};

struct Corpus {
  std::vector<TextFile> files;
  std::uint64_t bytes = 0;
};

std::string Encode(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size(), out_left = out.size();
  char* dst = out.data();
  const std::size_t rc = iconv(cd, &in, &in_left, &dst, &out_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv");
  out.resize(out.size() - out_left);
  return out;
}

// About size bytes of UTF-8 made of the paragraph, in lines.
std::string Repeat(const std::string& paragraph, std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += std::to_string(i) + " " + paragraph + "\r\n";
  return text;
}

// Four files per character set, each under the text limit so every byte is converted.
Corpus MakeCorpus(const fs::path& dir) {
  const std::string chinese =
      "季度报告涵盖收入、成本和招聘。文档搜索服务在本机上查找文件的名称和内容，并保持索引与文件同步。";
  const std::string english =
      "The quarterly report covers revenue, costs and hiring; the search service keeps its index current.";
  const std::string french = "Le rapport trimestriel décrit les recettes, les coûts et l'embauche à Genève.";
  struct Kind {
    const char* name;
    const char* charset;
    std::string text;
    bool bom;
  } kinds[] = {
      {"utf8", "UTF-8", Repeat(english + " " + chinese, 600000), false},
      {"gbk", "GBK", Repeat(chinese, 600000), false},
      {"utf16", "UTF-16LE", Repeat(english + " " + chinese, 600000), true},
      {"cp1252", "CP1252", Repeat(french + " " + english, 600000), false},
  };
  Corpus corpus;
  for (const auto& kind : kinds) {
    const std::string bytes = (kind.bom ? std::string("\xFF\xFE") : std::string()) + Encode(kind.text, kind.charset);
    for (int i = 0; i < 4; ++i) {
      const std::string path = (dir / (std::string(kind.name) + "-" + std::to_string(i) + ".txt")).string();
      std::ofstream(path, std::ios::binary) << bytes;
      corpus.files.push_back({path, kind.charset});
      corpus.bytes += bytes.size();
    }
  }
  return corpus;
}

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
