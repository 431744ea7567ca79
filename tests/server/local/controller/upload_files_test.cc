// "/upload_files" through the local API to a real LAN server on 127.0.0.1 that grants this
// machine's stored user an upload folder: frames after every file, files refused one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "global/permit/permit_ips.h"
#include "global/permit/permit_list.h"
#include "server/lan/controller/deps.h"
#include "server/lan/lan_server.h"
#include "server/local/controller/api_fixture.h"
#include "server/local/controller/upload_client.h"
#include "server/local/ws_client.h"
#include "support/eventually.h"
#include "support/scratch_dir.h"

namespace quorvel::server::local {
namespace {

using Json = nlohmann::ordered_json;
using testing::RunStream;

// Runs two servers in one process: the fixture's local API and a LAN server playing the other
// machine, whose upload folder is a scratch directory. Upload() asks the local API to send files
// and collects the frames it streams back. The tests compare these with expected values, some
// built by Info() and Frame(), and check what arrived in the inbox. The LAN server must be
// listening before the first upload. UploadClientTest calls the client function directly to watch
// its byte reports.
constexpr int kOtherMachinePort = 38410;

class UploadFilesTest : public testing::LocalApiTest {
 protected:
  UploadFilesTest() { remote_port_ = std::to_string(kOtherMachinePort); }

  void SetUp() override {
    LocalApiTest::SetUp();
    // A failed ASSERT in the base SetUp() only returns from that function; without this check the
    // code below would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    inbox_ = dir_ + "/inbox";
    std::filesystem::create_directories(inbox_);
    ASSERT_TRUE(other_permits_.AddPermit({"Bob", "bob", "pw", inbox_, false, false, false, true}));
    other_handlers_ = std::make_unique<lan::controller::Deps>(
        lan::controller::Deps{*stores_, *table_, *setup_, other_permits_, {}, {}});
    other_ = std::make_unique<lan::LanServer>(lan::LanServer::Deps{.handlers = *other_handlers_,
                                                                   .permits = other_permits_,
                                                                   .ips = other_ips_,
                                                                   .in_flight = in_flight_,
                                                                   .config = *table_,
                                                                   .remote_port = remote_port_,
                                                                   .host = "127.0.0.1",
                                                                   .local_ips = {},
                                                                   .clock = RealClock()});
    other_->StartInTask();
    // A start error ends the wait as well, so a failed start is reported at once with its text
    // instead of using up the timeout.
    ASSERT_TRUE(quorvel::testing::Eventually([&] { return other_->Listening() || !other_->StartErr().empty(); }));
    ASSERT_TRUE(other_->Listening()) << other_->StartErr();
  }
  void TearDown() override {
    // The server goes first, then the handlers it was built with, and only then the base fixture's
    // stores and table that they were given.
    other_.reset();
    other_handlers_.reset();
    LocalApiTest::TearDown();
  }

  std::string File(const std::string& name, std::size_t size) {
    std::filesystem::create_directories(dir_ + "/out");
    const std::string path = dir_ + "/out/" + name;
    std::string bytes(size, '\0');
    // The pattern repeats every 23 bytes, which divides no power of two: 4096 leaves a remainder
    // of 2, so two neighbouring blocks of that size differ and swapping them would show.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    quorvel::testing::WriteText(path, bytes);
    return path;
  }

  // The frames of one upload, without those sent while a file was being sent (how many of them
  // come depends on the speed of the transfer).
  std::vector<Json> Upload(const std::vector<std::string>& ids, const std::string& ip) {
    Json req{{"source_files", Json::array()}, {"ip", ip}};
    for (const auto& id : ids) req["source_files"].push_back({{"file_cati", "commondoc"}, {"id", id}});
    const auto outcome = RunStream(server_->Port(), {"/upload_files", req.dump()});
    EXPECT_EQ(outcome.status, 101);
    std::vector<Json> frames;
    for (const std::string& text : outcome.frames) {
      Json frame = Json::parse(text);
      bool sending = false;
      // Status 1 marks a file still being sent, and one such file is enough to drop the frame.
      // Frames with only waiting (0), done (99) or failed (-1) files are kept.
      for (const auto& [id, info] : frame["data"]["upload_info"].items()) sending = sending || info["status"] == 1;
      if (!sending) frames.push_back(std::move(frame));
    }
    return frames;
  }

  // ordered_json keeps keys in insertion order and compares them in that order, so the keys here
  // and in Frame() have to follow the order in which the server writes them.
  static Json Info(const std::string& id, int status, int percent, const std::string& message = "") {
    return {{"id", id}, {"status", status}, {"percent", percent}, {"message", message}};
  }
  static Json Frame(const char* status, int percent, const std::vector<Json>& infos) {
    Json data{{"percent", percent}, {"message", ""}, {"upload_info", Json::object()}};
    for (const Json& info : infos) data["upload_info"][info["id"].get<std::string>()] = info;
    return {{"data", data}, {"meta", {{"status", status}, {"code", ""}, {"total", ""}, {"name", status}, {"message", status}}}};
  }

  std::string inbox_;
  permit::PermitList other_permits_;  // the other machine's
  permit::PermitIpList other_ips_;
  std::unique_ptr<lan::controller::Deps> other_handlers_;
  std::unique_ptr<lan::LanServer> other_;
};

TEST_F(UploadFilesTest, SendsEachFileWithTheStoredCredentialsAndReportsEveryStep) {
  // The upload request carries only file ids and the address; the user name and password come from
  // this stored entry.
  ASSERT_EQ(Json::parse(Post("/remote_access/add", R"({"ip":"127.0.0.1","username":"bob","password":"pw"})").body)
                ["meta"]["status"],
            "success");
  const std::string a = File("a.txt", 100 << 10), missing = dir_ + "/out/b.txt", c = File("c.bin", 3 << 20);

  const std::vector<Json> frames = Upload({a, missing, c}, "127.0.0.1");
  const Json a_done = Info(a, 99, 100), b_failed = Info(missing, -1, 0, "文件不存在"), c_done = Info(c, 99, 100);
  // A failing file does not stop the ones after it: c.bin is still sent. The overall percent stays
  // at 28 through the failure, and the complete frame repeats the last value, 95, rather than
  // going to 100.
  EXPECT_EQ(frames, (std::vector<Json>{Frame("progress", 28, {a_done, Info(missing, 0, 0), Info(c, 0, 0)}),
                                       Frame("progress", 28, {a_done, b_failed, Info(c, 0, 0)}),
                                       Frame("progress", 95, {a_done, b_failed, c_done}),
                                       Frame("complete", 95, {a_done, b_failed, c_done})}));
  EXPECT_EQ(quorvel::testing::ReadText(inbox_ + "/a.txt"), quorvel::testing::ReadText(a));
  EXPECT_EQ(quorvel::testing::ReadText(inbox_ + "/c.bin"), quorvel::testing::ReadText(c));
  EXPECT_FALSE(std::filesystem::exists(inbox_ + "/b.txt"));

  // Refused one by one: a name the other machine has, an address that is not IPv4, nobody
  // listening, and an address without credentials.
  struct Case {
    std::string ip;
    std::string message;
  } cases[] = {
      {"127.0.0.1", "文件已经存在"},
      {"localhost", "ip格式不正确"},
      {"127.0.0.3", "Post \"http://127.0.0.3:38410/remote/upload\": "},
  };
  for (const auto& k : cases) {
    const std::vector<Json> refused = Upload({a}, k.ip);
    // One frame for the failed file and the closing one. The stream still ends in "complete", so
    // the failure shows only in the file's own entry.
    ASSERT_EQ(refused.size(), 2u) << k.ip;
    const Json& info = refused[1]["data"]["upload_info"][a];
    EXPECT_EQ(info["status"], -1) << k.ip;
    EXPECT_EQ(info["message"].get<std::string>().substr(0, k.message.size()), k.message) << k.ip;
    EXPECT_EQ(refused[1]["meta"]["status"], "complete");
  }
  ASSERT_EQ(Json::parse(Post("/remote_access/del", R"({"ip":"127.0.0.1"})").body)["meta"]["status"], "success");
  // A new name, since a.txt is already in the inbox and could be refused for that reason instead.
  const std::vector<Json> anonymous = Upload({File("d.txt", 10)}, "127.0.0.1");
  ASSERT_EQ(anonymous.size(), 2u);
  EXPECT_EQ(anonymous[1]["data"]["upload_info"][dir_ + "/out/d.txt"]["message"], "用户名不能为空");
  EXPECT_FALSE(std::filesystem::exists(inbox_ + "/d.txt"));
}

// The other machine on a port of its own, so that the tests can run at once.
class UploadClientTest : public UploadFilesTest {
 protected:
  // Base constructors run first, so this replaces 38410 with 38411 before SetUp() starts the
  // server.
  UploadClientTest() { remote_port_ = std::to_string(kOtherMachinePort + 1); }
};

TEST_F(UploadClientTest, ReportsTheBytesOfTheFileSentSoFar) {
  const std::string file = File("e.bin", 3 << 20);
  std::vector<std::uint64_t> reports;
  const auto answer = controller::PostFile(
      {"http://127.0.0.1:" + remote_port_ + "/remote/upload", "bob", "pw", std::chrono::seconds(60),
       std::chrono::milliseconds(0)},
      file, [&](std::uint64_t sent, std::uint64_t size) {
        EXPECT_EQ(size, 3u << 20);
        reports.push_back(sent);
      });
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->sent, 3u << 20);
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  // The last report may fall short of the full size; the total of 3145728 bytes is checked through
  // the answer's own count.
  EXPECT_LE(reports.back(), 3u << 20);
  EXPECT_EQ(quorvel::testing::ReadText(inbox_ + "/e.bin"), quorvel::testing::ReadText(file));
}

}  // namespace
}  // namespace quorvel::server::local
