// Peer-to-peer between two installed scoutd instances on 127.0.0.1 through the installed
// signal-server: the download of one 50 MB file over the data channel ("/p2p/download" of B's
// local API, which writes it to a folder) against "/remote/download" of A's LAN server for the
// same file, written to a file by this program, and a local copy of it (read and write, the
// best either could do); MB/s, median of QUORVEL_P2P_ROUNDS rounds (default 3), the three taken
// by turns in each round. Then the round trip of a search by name ("/p2p/search", median
// milliseconds of 20).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "datastore/sqlite_store.h"
#include "platform/process.h"
#include "support/measure/median.h"
#include "support/measure/env.h"
#include "support/measure/scratch_folder.h"
#include "support/post_json.h"
#include "support/progress_stream.h"
#include "support/scoutd_child.h"

namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::json;
using Steady = std::chrono::steady_clock;
// 50 MiB, 52,428,800 bytes. Keep it a whole number of 1 MiB blocks: main writes kFileBytes /
// block.size() blocks and later compares the received sizes with this value exactly.
constexpr std::size_t kFileBytes = 50u << 20;
// Stored as P2pVerifyCode in both data folders by Configure and sent as machine_token with the
// requests to B, so one constant serves both uses.
const std::string kCode = "bench1";
// User and password go into the permit that ConfigureLan stores and into the headers that
// LanDownload sends; the two must stay equal.
const std::string kLanUser = "bench";
const std::string kLanPassword = "pw";

using quorvel::bench::Median;

// Opens a new connection for each call and leaves the status to the caller's reading of the body.
// With exceptions off, a body that is not JSON becomes a discarded value: the polling in main
// simply finds no match in its dump, while reading a key from it throws.
Json Post(int port, const std::string& route, const Json& body) {
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
  session.setTimeout(Poco::Timespan(600, 0));
  Poco::Net::HTTPResponse response;
  return Json::parse(quorvel::bench::PostJson(session, route, body.dump(), response), nullptr, false);
}

// One download stream of one file; its seconds, from the connection to the "complete" frame.
double Download(int port, const Json& request) {
  const auto start = Steady::now();
  const std::string last = quorvel::bench::StreamUntilComplete(port, "/p2p/download", request.dump());
  // The search is for the exact compact text, so a last frame that lists a failed id, or has no
  // such field at all, ends the run instead of giving a time.
  if (last.find("\"fail_ids\":[]") == std::string::npos) throw std::runtime_error("download failed: " + last);
  return std::chrono::duration<double>(Steady::now() - start).count();
}

double MegabytesPerSecond(const std::vector<double>& seconds) {
  // The division by 1 << 20 makes the unit MiB: the size becomes 50, so a median of 0.25 s gives
  // 200.
  return static_cast<double>(kFileBytes) / (1 << 20) / Median(seconds);
}

// A port free on 127.0.0.1 now, for the LAN server of A.
int FreePort() {
  // Port 0 lets the kernel pick a free port; the number is read back from the bound socket.
  Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
  const int port = socket.address().port();
  // The port must be released here, or the server that is given the number could not bind it.
  socket.close();
  return port;
}

// "/remote/download" of one file from the LAN server into the file `to`; its seconds, from the
// connection to the file's close.
double LanDownload(int port, const stdfs::path& id, const stdfs::path& to) {
  const auto start = Steady::now();
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
  session.setTimeout(Poco::Timespan(600, 0));
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/remote/download", Poco::Net::HTTPMessage::HTTP_1_1);
  request.set("Username", kLanUser);
  request.set("Password", kLanPassword);
  const std::string body = Json{{"file_cati", "commondoc"}, {"id", id.string()}}.dump();
  request.setContentLength(static_cast<std::streamsize>(body.size()));
  session.sendRequest(request) << body;
  Poco::Net::HTTPResponse response;
  std::istream& in = session.receiveResponse(response);
  // The content type is checked as well as the status, so that a message in another format is not
  // timed as if it were the file.
  if (response.getStatus() != 200 || response.getContentType() != "application/octet-stream")
    throw std::runtime_error("the LAN download was refused: " + std::to_string(response.getStatus()));
  std::ofstream out(to, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  // A read that meets the end of the body fails but still reports its bytes in gcount(), hence the
  // second condition. For 2.5 MiB, two reads succeed, the third fails with 0.5 MiB that is still
  // written, and the fourth gets 0 and ends the loop.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
    out.write(buffer.data(), in.gcount());
  // Closed before the check below, because the last buffered bytes are written only now and their
  // failure shows in the stream's state.
  out.close();
  if (!out) throw std::runtime_error("the LAN download could not be written");
  return std::chrono::duration<double>(Steady::now() - start).count();
}

// A copy of the file by read and write, 1 MiB at a time; its seconds.
double LocalCopy(const stdfs::path& from, const stdfs::path& to) {
  const auto start = Steady::now();
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) throw std::runtime_error("the local copy could not open its files");
  std::vector<char> buffer(1 << 20);
  // A write that takes fewer bytes than were read is an error here, not continued. Nothing is
  // synced, so the time covers handing the bytes to the kernel, as in LanDownload.
  for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
    if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) throw std::runtime_error("the local copy failed");
  ::close(in);
  ::close(out);
  return std::chrono::duration<double>(Steady::now() - start).count();
}

void Configure(const stdfs::path& data, const Json& setup) {
  auto store = quorvel::datastore::SqliteStore::Open(data / "files.sqlite",
                                                      quorvel::datastore::SetupForProgramFolder(QUORVEL_DIST "/bin"));
  if (!store) throw std::runtime_error(store.error().text);
  // The values are bound to the placeholders, so the quotes inside the JSON texts need no
  // escaping.
  const std::string insert = "insert into t_config(config_name, config_value) values(?, ?)";
  (*store)->CommonRun(insert, {"DocfolderSetting", setup.dump()});
  (*store)->CommonRun(insert, {"P2pVerifyCode", kCode});
  (*store)->CommonRun(insert, {"P2pStunServers", "[]"});
  (*store)->CommonRun(insert, {"P2pIceLocalAddresses", R"(["127.0.0.1"])"});
}

// The LAN server on, with one permit to download from the shared folder (every address admitted).
void ConfigureLan(const stdfs::path& data, const stdfs::path& shared) {
  auto store = quorvel::datastore::SqliteStore::Open(data / "files.sqlite",
                                                      quorvel::datastore::SetupForProgramFolder(QUORVEL_DIST "/bin"));
  if (!store) throw std::runtime_error(store.error().text);
  // The extra outer braces make an array with one object in it; without them the list of pairs
  // would become the object itself.
  const Json permits = {{{"name", "Bench"},     {"username", kLanUser}, {"password", kLanPassword},
                         {"folder_scope", shared.string()}, {"search", true}, {"preview", false},
                         {"download", true},    {"upload", false}}};
  const std::string insert = "insert into t_config(config_name, config_value) values(?, ?)";
  (*store)->CommonRun(insert, {"RemoteServerStatus", "1"});
  (*store)->CommonRun(insert, {"RemoteAccessPermitSetting", permits.dump()});
}

}  // namespace

int main() {
  using namespace quorvel;
  const int rounds = static_cast<int>(bench::FromEnv("QUORVEL_P2P_ROUNDS", 3));
  // Declared before the child processes, so it is destroyed after them.
  bench::ScratchFolder scratch("bench_p2p");
  const stdfs::path dir = scratch.path();
  stdfs::create_directories(dir / "shared");
  {
    // The enclosing block closes the file, and so flushes it, before scoutd is started on the
    // folder.
    std::ofstream out(dir / "shared/big.txt", std::ios::binary);
    std::string block(1 << 20, '\0');
    // Takes bits 13 to 20 of a product, which gives a scattered but repeatable pattern: the first
    // three bytes are 0, 187 and 119.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (std::size_t i = 0; i < kFileBytes / block.size(); ++i) out << block;
  }
  platform::ChildSpec spec;
  // With port 0 the number is not known in advance; it is taken from the first line of the output
  // file below.
  spec.argv = {QUORVEL_DIST "/bin/signal-server", "-port", "0"};
  spec.out = spec.err = platform::StdStream::AppendTo(dir / "signal.out");
  auto relay = platform::ChildProcess::Start(spec);
  if (!relay) throw std::runtime_error(relay.error().text);
  std::string listening;
  // Reopens the file every 50 ms, for about 5 seconds at most, until the first line holds the
  // announcement.
  for (int i = 0; i < 100 && listening.find("listening on") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(dir / "signal.out");
    std::getline(in, listening);
  }
  // The port is what follows the last colon: a line that ends in ":45123" gives "45123".
  const std::string app_server = "http://127.0.0.1:" + listening.substr(listening.rfind(':') + 1);
  // folder_scope is an array here, while the LAN permit in ConfigureLan has a plain string.
  const Json permits = {{{"machine_id", "all"}, {"name", ""}, {"folder_scope", {(dir / "shared").string()}}, {"download", true}}};
  auto setup = [&](bool on, const Json& folders) {
    return Json{{"include_folders", folders},        {"include_name_types", {"txt"}},
                {"include_content_types", Json::array()}, {"include_folder", false},
                {"p2p_status", on},                  {"p2p_access_permit_list", permits}};
  };
  // Chosen before A starts, because both A's command line and LanDownload need the number.
  const int lan_port = FreePort();
  bench::ScoutdChild a(
      dir / "a",
      [&](const stdfs::path& data) {
        Configure(data, setup(true, {(dir / "shared").string()}));
        ConfigureLan(data, dir / "shared");
      },
      {"-app_server", app_server, "-remote_port", std::to_string(lan_port)});
  // B shares no folder and has p2p_status off in its setup; "/p2p/start" below is sent to it
  // before the first download.
  bench::ScoutdChild b(dir / "b", [&](const stdfs::path& data) { Configure(data, setup(false, Json::array())); },
                       {"-app_server", app_server});
  Post(a.Port(), "/start", Json::object());
  // At most 1200 waits of 100 ms, about two minutes plus the requests. The status is searched as
  // text, so its place in the reply does not matter.
  for (int i = 0; i < 1200; ++i) {
    if (Post(a.Port(), "/current_index_status/all", Json::object()).dump().find("IndexDocDone") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::string id = Post(a.Port(), "/get_setup_config", Json::object())["data"]["p2p_id"];
  Post(b.Port(), "/p2p/start", Json::object());
  const Json machine = {{"machine_id", id}, {"machine_token", kCode}};

  const stdfs::path big = dir / "shared/big.txt";
  std::vector<double> p2p, lan, local;
  for (int r = 0; r < rounds; ++r) {
    // A folder for each round, and each copy is removed once its size is checked, so no method
    // finds an earlier result under its file name.
    const stdfs::path to = dir / ("got" + std::to_string(r));
    stdfs::create_directories(to);
    Json file = machine;
    file["id"] = big.string();
    file["file_cati"] = "commondoc";
    p2p.push_back(Download(b.Port(), {{"to_folder", to.string()}, {"force", false}, {"files", {file}}}));
    // Download judges by the last frame alone; this confirms that the whole file is on disk.
    if (stdfs::file_size(to / "big.txt") != kFileBytes) throw std::runtime_error("the download is incomplete");
    stdfs::remove(to / "big.txt");
    lan.push_back(LanDownload(lan_port, big, to / "lan.txt"));
    if (stdfs::file_size(to / "lan.txt") != kFileBytes) throw std::runtime_error("the LAN download is incomplete");
    stdfs::remove(to / "lan.txt");
    local.push_back(LocalCopy(big, to / "copy.txt"));
    stdfs::remove(to / "copy.txt");
  }
  const double p2p_rate = MegabytesPerSecond(p2p);
  const double lan_rate = MegabytesPerSecond(lan);

  std::vector<double> millis;
  for (int r = 0; r < 20; ++r) {
    // The time includes a new connection and the parsing of the reply, as Post does both on each
    // call.
    const auto start = Steady::now();
    Post(b.Port(), "/p2p/search", {{"machines", {machine}}, {"file_name", "big"}, {"file_cati", {"commondoc"}}});
    millis.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
  }
  fmt::print("download of 50 MB, median of {} rounds:\n", rounds);
  fmt::print("  p2p data channel (/p2p/download): {:8.1f} MB/s\n", p2p_rate);
  fmt::print("  LAN server (/remote/download):    {:8.1f} MB/s\n", lan_rate);
  fmt::print("  local copy (read and write):      {:8.1f} MB/s\n", MegabytesPerSecond(local));
  // Above 1 means that the data channel was faster than the LAN server.
  fmt::print("p2p / LAN: {:.2f}\n", p2p_rate / lan_rate);
  fmt::print("p2p search round trip: {:.1f} ms (median of 20)\n", Median(millis));
  relay->get()->Kill();
  return 0;
}
