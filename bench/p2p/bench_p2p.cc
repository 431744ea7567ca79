// Peer-to-peer between two installed scoutd instances on 127.0.0.1 through the installed
// signal-server: the download of one 50 MB file over the data channel ("/p2p/download", MB/s,
// median of QUORVEL_P2P_ROUNDS rounds, default 3) and the round trip of a search by name
// ("/p2p/search", median milliseconds of 20). The LAN server's download of the same file is the
// reference of the ratio once this build has a LAN server; until then only our figure prints.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Buffer.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/WebSocket.h>
#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "datastore/sqlite_store.h"
#include "platform/process.h"
#include "support/measure/env.h"
#include "support/measure/scratch_folder.h"
#include "support/scoutd_child.h"

namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::json;
using Steady = std::chrono::steady_clock;
constexpr std::size_t kFileBytes = 50u << 20;
const std::string kCode = "bench1";

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

Json Post(int port, const std::string& route, const Json& body) {
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
  session.setTimeout(Poco::Timespan(600, 0));
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, route, Poco::Net::HTTPMessage::HTTP_1_1);
  request.setHost("127.0.0.1", static_cast<Poco::UInt16>(port));
  request.setContentType("application/json");
  const std::string text = body.dump();
  request.setContentLength(static_cast<std::streamsize>(text.size()));
  session.sendRequest(request) << text;
  Poco::Net::HTTPResponse response;
  std::string reply((std::istreambuf_iterator<char>(session.receiveResponse(response))), std::istreambuf_iterator<char>());
  return Json::parse(reply, nullptr, false);
}

// One download stream of one file; its seconds, from the connection to the "complete" frame.
double Download(int port, const Json& request) {
  const auto start = Steady::now();
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
  Poco::Net::HTTPRequest req(Poco::Net::HTTPRequest::HTTP_GET, "/p2p/download", Poco::Net::HTTPMessage::HTTP_1_1);
  Poco::Net::HTTPResponse response;
  Poco::Net::WebSocket ws(session, req, response);
  ws.setReceiveTimeout(Poco::Timespan(600, 0));
  const std::string message = request.dump();
  ws.sendFrame(message.data(), static_cast<int>(message.size()));
  for (;;) {
    Poco::Buffer<char> frame(0);
    int flags = 0;
    if (ws.receiveFrame(frame, flags) <= 0) break;
    const std::string text(frame.begin(), frame.size());
    if (text.find("\"complete\"") != std::string::npos) {
      if (text.find("\"fail_ids\":[]") == std::string::npos) throw std::runtime_error("download failed: " + text);
      break;
    }
  }
  return std::chrono::duration<double>(Steady::now() - start).count();
}

void Configure(const stdfs::path& data, const Json& setup) {
  auto store = quorvel::datastore::SqliteStore::Open(data / "files.sqlite",
                                                      quorvel::datastore::SetupForProgramFolder(QUORVEL_DIST "/bin"));
  if (!store) throw std::runtime_error(store.error().text);
  const std::string insert = "insert into t_config(config_name, config_value) values(?, ?)";
  (*store)->CommonRun(insert, {"DocfolderSetting", setup.dump()});
  (*store)->CommonRun(insert, {"P2pVerifyCode", kCode});
  (*store)->CommonRun(insert, {"P2pStunServers", "[]"});
  (*store)->CommonRun(insert, {"P2pIceLocalAddresses", R"(["127.0.0.1"])"});
}

}  // namespace

int main() {
  using namespace quorvel;
  const int rounds = static_cast<int>(bench::FromEnv("QUORVEL_P2P_ROUNDS", 3));
  bench::ScratchFolder scratch("bench_p2p");
  const stdfs::path dir = scratch.path();
  stdfs::create_directories(dir / "shared");
  {
    std::ofstream out(dir / "shared/big.txt", std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (std::size_t i = 0; i < kFileBytes / block.size(); ++i) out << block;
  }
  platform::ChildSpec spec;
  spec.argv = {QUORVEL_DIST "/bin/signal-server", "-port", "0"};
  spec.out = spec.err = platform::StdStream::AppendTo(dir / "signal.out");
  auto relay = platform::ChildProcess::Start(spec);
  if (!relay) throw std::runtime_error(relay.error().text);
  std::string listening;
  for (int i = 0; i < 100 && listening.find("listening on") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(dir / "signal.out");
    std::getline(in, listening);
  }
  const std::string app_server = "http://127.0.0.1:" + listening.substr(listening.rfind(':') + 1);
  const Json permits = {{{"machine_id", "all"}, {"name", ""}, {"folder_scope", {(dir / "shared").string()}}, {"download", true}}};
  auto setup = [&](bool on, const Json& folders) {
    return Json{{"include_folders", folders},        {"include_name_types", {"txt"}},
                {"include_content_types", Json::array()}, {"include_folder", false},
                {"p2p_status", on},                  {"p2p_access_permit_list", permits}};
  };
  bench::ScoutdChild a(dir / "a", [&](const stdfs::path& data) { Configure(data, setup(true, {(dir / "shared").string()})); },
                       {"-app_server", app_server});
  bench::ScoutdChild b(dir / "b", [&](const stdfs::path& data) { Configure(data, setup(false, Json::array())); },
                       {"-app_server", app_server});
  Post(a.Port(), "/start", Json::object());
  for (int i = 0; i < 1200; ++i) {
    if (Post(a.Port(), "/current_index_status/all", Json::object()).dump().find("IndexDocDone") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::string id = Post(a.Port(), "/get_setup_config", Json::object())["data"]["p2p_id"];
  Post(b.Port(), "/p2p/start", Json::object());
  const Json machine = {{"machine_id", id}, {"machine_token", kCode}};

  std::vector<double> seconds;
  for (int r = 0; r < rounds; ++r) {
    const stdfs::path to = dir / ("got" + std::to_string(r));
    stdfs::create_directories(to);
    Json file = machine;
    file["id"] = (dir / "shared/big.txt").string();
    file["file_cati"] = "commondoc";
    seconds.push_back(Download(b.Port(), {{"to_folder", to.string()}, {"force", false}, {"files", {file}}}));
    if (stdfs::file_size(to / "big.txt") != kFileBytes) throw std::runtime_error("the download is incomplete");
  }
  const double mbps = static_cast<double>(kFileBytes) / (1 << 20) / Median(seconds);

  std::vector<double> millis;
  for (int r = 0; r < 20; ++r) {
    const auto start = Steady::now();
    Post(b.Port(), "/p2p/search", {{"machines", {machine}}, {"file_name", "big"}, {"file_cati", {"commondoc"}}});
    millis.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
  }
  fmt::print("p2p download of 50 MB: {:.1f} MB/s (median of {})\n", mbps, rounds);
  fmt::print("LAN download of the same file: not measured (this build has no LAN server yet)\n");
  fmt::print("p2p search round trip: {:.1f} ms (median of 20)\n", Median(millis));
  relay->get()->Kill();
  return 0;
}
