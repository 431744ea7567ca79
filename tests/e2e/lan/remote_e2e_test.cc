// The local API's remote-access side end to end, on two instances of the installed scoutd in two
// network namespaces that the test makes: machine B lists machine A with A's credentials,
// probes it and uploads files into A's upload folder with progress frames; B's LAN server is
// switched on and off, also while its port is taken; B's setup is saved and shown with masked
// secrets; and no secret reaches a log file of either machine.
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "e2e/lan/lan_machines.h"
#include "server/local/ws_client.h"
#include "support/eventually.h"
#include "support/scratch_dir.h"
#include "util/http/http_client.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using e2e::Machine;
using e2e::Netns;
using e2e::Permit;
using e2e::Permits;
using quorvel::testing::Eventually;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

constexpr int kLanPort = 38450;
const std::string kPermitSecret = "a-permit-secret-9137";  // A's password for bob, which B stores
const std::string kOwnSecret = "b-permit-secret-4471";     // a permit of B's own

// The switch routes' replies.
std::string Switched(bool running) {
  return R"({"data":)" + std::string(running ? "true" : "false") +
         R"(,"meta":{"status":"success","code":"","total":"","name":"success","message":""}})";
}
std::string SwitchFailed(const std::string& error) {
  return R"({"data":false,"meta":{"status":"fail","code":"","total":"","name":")" + error + R"(","message":")" + error +
         R"("}})";
}
std::string Success(const std::string& data) {
  return R"({"data":)" + data + R"(,"meta":{"status":"success","code":"","total":"","name":"success","message":"success"}})";
}

// Every log file of a machine, with what it wrote on standard output.
std::string Logs(const Machine& m) {
  std::string all = ReadText(m.Dir() + "/scoutd.out");
  if (fs::exists(m.Dir() + "/log"))
    for (const auto& e : fs::recursive_directory_iterator(m.Dir() + "/log"))
      if (e.is_regular_file()) all += ReadText(e.path());
  return all;
}

class RemoteAccessEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string tag = std::to_string(::getpid());
    ns_a_ = "quorvel-ra" + tag;
    ns_b_ = "quorvel-rb" + tag;
    if (::geteuid() != 0 || !Netns::MakePair(ns_a_, ns_b_, "r" + tag)) {
      made_ = false;
      GTEST_SKIP() << "making network namespaces needs root and the ip command";
    }
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    Netns::Run("ip netns del " + ns_a_);
    Netns::Run("ip netns del " + ns_b_);
    if (!made_) Netns::Run("ip link del qvar" + std::to_string(::getpid()));
  }

  // A call to B's local API from inside B's namespace; the reply's body.
  std::string OnB(const std::string& route, const std::string& body = "") {
    const std::string port = ReadText(dir_.path() + "/b/port");
    return Netns::Capture(ns_b_, [&] { return quorvel::testing::Post(std::stoi(port), route, body).body; });
  }
  // A configuration value of B as its store holds it.
  std::string Stored(const std::string& key) {
    sqlite3* conn = nullptr;
    std::string value = "missing";
    if (sqlite3_open_v2(b_->Db().c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(conn, "select config_value from t_config where config_name = ?", -1, &stmt, nullptr);
      sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      sqlite3_finalize(stmt);
    }
    sqlite3_close(conn);
    return value;
  }

  ScratchDir dir_;
  std::string ns_a_, ns_b_;
  bool made_ = true;
  std::unique_ptr<Machine> a_, b_;
};

TEST_F(RemoteAccessEndToEndTest, UploadsToAnotherMachineSwitchesTheLanServerAndKeepsSecretsOutOfReplies) {
  a_ = std::make_unique<Machine>(dir_.path() + "/a");
  b_ = std::make_unique<Machine>(dir_.path() + "/b");
  Machine& a = *a_;
  Machine& b = *b_;
  fs::create_directories(a.Path("inbox"));
  a.Config("RemoteServerStatus", "1");
  a.Config("RemoteAccessPermitSetting",
           Permits({Permit("Bob", "bob", kPermitSecret, a.Path("inbox"), false, false, false, true)}));
  a.Start(kLanPort, ns_a_);
  b.Start(kLanPort, ns_b_);  // its LAN server stays off ("RemoteServerStatus" missing)
  ASSERT_TRUE(Eventually([&] { return !ReadText(dir_.path() + "/b/port").empty(); })) << b.Output();

  // B lists A with A's credentials; replies show the password masked, the store keeps it.
  const std::string listed = R"({"ip":"127.100.0.1","name":"desk A","username":"bob","password":"******","upload":false,"search":false,"status":false})";
  EXPECT_EQ(OnB("/remote_access/add",
                Json{{"ip", "127.100.0.1"}, {"name", "desk A"}, {"username", "bob"}, {"password", kPermitSecret}}.dump()),
            Success("[" + listed + "]"));
  EXPECT_EQ(Json::parse(Stored("RemoteAccessSetting"))[0]["password"], kPermitSecret);

  // The probe reaches A on B's own LAN port once A serves: A lets bob upload, not search.
  const std::string probed = R"({"ip":"127.100.0.1","name":"desk A","username":"bob","password":"******","upload":true,"search":false,"status":true})";
  ASSERT_TRUE(Eventually([&] { return OnB("/remote_access/listupload") == Success("[" + probed + "]"); })) << a.Output();
  EXPECT_EQ(OnB("/remote_access/listsearch"), Success("[]"));

  // An upload of a file of 4 MiB and of a file that does not exist.
  const std::string big = dir_.path() + "/b/out/report.bin", missing = dir_.path() + "/b/out/gone.txt";
  fs::create_directories(dir_.path() + "/b/out");
  std::string bytes(4 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  WriteText(big, bytes);
  const Json request{{"source_files", {{{"file_cati", "otherdoc"}, {"id", big}}, {{"file_cati", "commondoc"}, {"id", missing}}}},
                     {"ip", "127.100.0.1"}};
  const std::string port = ReadText(dir_.path() + "/b/port");
  const Json frames = Json::parse(Netns::Capture(ns_b_, [&] {
    const auto outcome = server::local::testing::RunStream(std::stoi(port), {"/upload_files", request.dump()});
    Json all = Json::array();
    for (const std::string& f : outcome.frames) all.push_back(Json::parse(f));
    return all.dump();
  }));
  ASSERT_GE(frames.size(), 3u) << frames.dump();
  const Json& last = frames.back();
  EXPECT_EQ(last.dump(),
            R"({"data":{"percent":45,"message":"","upload_info":{")" + missing +
                R"(":{"id":")" + missing + R"(","status":-1,"percent":0,"message":"文件不存在"},")" + big +
                R"(":{"id":")" + big +
                R"(","status":99,"percent":100,"message":""}}},"meta":{"status":"complete","code":"","total":"","name":"complete","message":"complete"}})");
  // The missing file leaves the batch's percent where the first left it. Every frame before the
  // last is a progress frame.
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) EXPECT_EQ(frames[i]["meta"]["status"], "progress");
  EXPECT_EQ(frames[0]["data"]["upload_info"][missing]["status"], 0);
  EXPECT_EQ(ReadText(a.Path("inbox/report.bin")), bytes);

  // B's LAN server: on, on again (still one server), off, off again.
  EXPECT_EQ(OnB("/start_remote_server"), Switched(true)) << b.Output();
  EXPECT_EQ(Stored("RemoteServerStatus"), "1");
  EXPECT_EQ(OnB("/start_remote_server"), Switched(true));
  const Json setup = Json::parse(OnB("/get_setup_config"))["data"];
  EXPECT_EQ(setup["remote_server_status"], true);
  EXPECT_EQ(setup["remote_access_list"][0]["password"], "******");
  EXPECT_EQ(OnB("/stop_remote_server"), Switched(false));
  EXPECT_EQ(Stored("RemoteServerStatus"), "-1");
  EXPECT_EQ(OnB("/stop_remote_server"), Switched(false));

  // A start while another program holds the port fails with the bind's error.
  const std::string taken = Netns::Capture(ns_b_, [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kLanPort);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) return std::string();
    std::string reply = quorvel::testing::Post(std::stoi(port), "/start_remote_server").body;
    ::close(fd);
    return reply;
  });
  const Json refused = Json::parse(taken, nullptr, false);
  ASSERT_TRUE(refused.is_object()) << taken;
  const std::string error = refused["meta"]["message"];
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(taken, SwitchFailed(error));
  EXPECT_EQ(Stored("RemoteServerStatus"), "-1");

  // A permit of B's own, then a setup that indexes its folder: saved, stored, and shown masked.
  fs::create_directories(b.Path("share"));
  const Json own = Json::parse(OnB("/remote_access_permit/add",
                                   Permit("Carol", "carol", kOwnSecret, b.Path("share"), true, false, false, false).dump()));
  EXPECT_EQ(own["data"][0]["password"], "******") << own.dump();
  const Json saved = Json::parse(OnB(
      "/set_setup_config",
      Json{{"include_folders", {dir_.path() + "/b/files"}},
           {"type_infos", {{{"cati", "commondoc"}, {"source", "default"}, {"ext", "txt"}, {"nameIndex", true}, {"contentIndex", true}}}},
           {"remote_access_list", {{{"ip", "127.100.0.1"}, {"username", "bob"}, {"password", "******"}}}}}
          .dump()));
  EXPECT_EQ(saved.dump(), Success(R"({"need_restart":true})"));
  EXPECT_EQ(Json::parse(OnB("/get_alreadyfullrun_config"))["data"]["already_fullrun"], "0");
  const Json stored_setup = Json::parse(Stored("DocfolderSetting"));
  EXPECT_EQ(stored_setup["include_content_types"], Json({"txt"}));
  EXPECT_EQ(stored_setup["remote_access_list"][0]["password"], kPermitSecret);  // the mask kept the password
  EXPECT_EQ(OnB("/get_config", R"({"config_name":"DocfolderSetting"})").find(kPermitSecret), std::string::npos);
  const Json shown = Json::parse(OnB("/get_setup_config"))["data"];
  EXPECT_EQ(shown["include_name_types"], Json({"txt"}));
  EXPECT_EQ(shown["remote_permit_list"][0]["password"], "******");
  EXPECT_EQ(shown["remote_access_list"][0]["password"], "******");

  for (const Machine* m : {&a, &b}) {
    const std::string logs = Logs(*m);
    EXPECT_NE(logs.find("upload"), std::string::npos);  // the logs were read
    EXPECT_EQ(logs.find(kPermitSecret), std::string::npos) << m->Dir();
    EXPECT_EQ(logs.find(kOwnSecret), std::string::npos) << m->Dir();
  }
}

}  // namespace
}  // namespace quorvel
