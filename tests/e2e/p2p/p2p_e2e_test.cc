// Peer-to-peer end to end: the installed signal-server and two scoutd instances on 127.0.0.1.
// B, knowing A's machine id and verify code, pings, searches, opens, downloads (progress over
// WebSocket) and previews A's files through its own local API; a wrong code, a code replaced by
// "/p2p/change_token" and a missing permit are refused; a large document arrives whole.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "e2e/scoutd_home.h"
#include "e2e/scoutd_process.h"
#include "platform/process.h"
#include "server/local/http_client.h"
#include "server/local/ws_client.h"
#include "support/eventually.h"
#include "support/scratch_dir.h"

namespace quorvel {
namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::json;
using quorvel::testing::Eventually;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;
using server::local::testing::Post;
using server::local::testing::RunStream;
using server::local::testing::Send;

const std::string kDistBin = QUORVEL_DIST "/bin";
const std::string kCode = "abc123";

// Both output streams go to one file, which SetUp reads for the server's port. A failed start is
// recorded with EXPECT and returns null, so the caller has to check the pointer before using it.
std::shared_ptr<platform::ChildProcess> RunProgram(std::vector<std::string> argv, const std::string& out,
                                            const std::string& folder) {
  platform::ChildSpec spec;
  spec.argv = std::move(argv);
  spec.working_folder = folder;
  spec.out = spec.err = platform::StdStream::AppendTo(out);
  auto child = platform::ChildProcess::Start(spec);
  EXPECT_TRUE(child) << child.error().text;
  return child ? *child : nullptr;
}

struct Scoutd {
  std::string home;
  std::unique_ptr<quorvel::testing::ScoutdProcess> process;
  int port = 0;

  // A status other than 200 is reported but does not end the test. A body that is not JSON gives a
  // discarded value instead of an exception here; indexing that value by key then throws.
  Json Call(const std::string& route, const Json& body = Json::object()) const {
    auto reply = Post(port, route, body.dump());
    EXPECT_EQ(reply.status, 200) << route;
    return Json::parse(reply.body, nullptr, false);
  }
};

class P2pEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::IgnoreSigpipe();
    // Port 0 leaves the choice of port to the system, so the real one has to be read from the
    // server's output before either scoutd can be told where it is.
    signal_ = RunProgram({kDistBin + "/signal-server", "-port", "0"}, dir_ / "signal.out", dir_.path());
    ASSERT_TRUE(signal_);
    ASSERT_TRUE(Eventually([&] { return ReadText(dir_ / "signal.out").find("listening on") != std::string::npos; }));
    const std::string out = ReadText(dir_ / "signal.out");
    // The port is the number after the last colon, and stoi stops at the first character that is
    // not a digit: output ending in ":40123" and a newline gives 40123.
    app_server_ = "http://127.0.0.1:" + std::to_string(std::stoi(out.substr(out.rfind(':') + 1)));

    stdfs::create_directories(Tree("docs/sub"));
    stdfs::create_directories(Tree("private"));
    WriteText(Tree("docs/alpha.txt"), "alpha text");
    big_.reserve(300000);
    for (int i = 0; big_.size() < 300000; ++i) big_ += "line " + std::to_string(i) + " of a long document\n";
    WriteText(Tree("docs/big.txt"), big_);
    // This file lies inside the tree that A indexes but outside the permit's folder, so its
    // absence from B's results tests the permit and not the index.
    WriteText(Tree("private/secret.txt"), "not shared");
    stdfs::copy_file(QUORVEL_FIXTURES "/pdf/scan.png", Tree("docs/scan.png"));

    const Json permits = {{{"machine_id", "all"}, {"name", "everyone"}, {"folder_scope", {Tree("docs")}}, {"download", true}}};
    // A indexes the tree and has peer access on from the start. B indexes nothing, has peer access
    // off and holds a different code, so kCode can only match A.
    a_ = Start("a", {tree_}, true, permits, kCode);
    b_ = Start("b", {}, false, Json::array(), "zzz999");
    // Start returns a value and so cannot use ASSERT itself; the ports are checked here, before
    // anything calls the two instances.
    ASSERT_TRUE(a_.port && b_.port);
    ASSERT_NO_FATAL_FAILURE(a_.process->FirstRun());
  }

  // This runs even when SetUp stopped early, hence the null checks. Both scoutd instances go
  // before the signal server they were pointed at.
  void TearDown() override {
    for (auto* s : {&a_, &b_})
      if (s->process) s->process->Kill();
    if (signal_) signal_->Kill();
  }

  // The home and its stored configuration are written before the process starts, so p2p_on decides
  // whether peer access is already running at start-up.
  Scoutd Start(const std::string& name, const std::vector<std::string>& folders, bool p2p_on, const Json& permits,
               const std::string& code) {
    Scoutd s;
    s.home = dir_ / name;
    quorvel::testing::MakeScoutdHome(s.home, SCOUTD_PROGRAM, kDistBin);
    const Json setup = {{"include_folders", folders},
                        {"include_name_types", {"txt", "png"}},
                        {"include_content_types", {"txt"}},
                        {"include_folder", true},
                        {"p2p_status", p2p_on},
                        {"p2p_access_permit_list", permits}};
    quorvel::testing::StoreSetup(s.home, setup.dump());
    quorvel::testing::StoreConfig(s.home, "P2pVerifyCode", code);
    // With no STUN servers and loopback as the only local address, the two peers connect without
    // any host beyond this one.
    quorvel::testing::StoreConfig(s.home, "P2pStunServers", "[]");
    quorvel::testing::StoreConfig(s.home, "P2pIceLocalAddresses", R"(["127.0.0.1"])");
    s.process = std::make_unique<quorvel::testing::ScoutdProcess>(s.home);
    s.process->Start({"-app_server", app_server_, "-remote_port", "0"});
    s.port = s.process->port();
    return s;
  }

  std::string Tree(const std::string& path) const { return tree_ + "/" + path; }

  // B's reply holds one result per machine id, each with its own meta. A refusal shows there,
  // while the HTTP status that Call checks is still 200.
  Json Ping(const std::string& id, const std::string& code) const {
    return b_.Call("/p2p/ping", {{"machines", {{{"machine_id", id}, {"machine_token", code}}}}})["data"][id]["meta"];
  }

  Json Doc(const std::string& id, const std::string& code, const std::string& path) const {
    return b_.Call("/p2p/document", {{"machine_id", id}, {"machine_token", code}, {"id", path}, {"file_cati", "commondoc"}});
  }

  // dir_ is declared first because tree_ is initialised from it, and so that it is destroyed after
  // the process members that use its folders.
  ScratchDir dir_;
  std::string tree_ = dir_ / "tree";
  std::string big_;
  std::string app_server_;
  std::shared_ptr<platform::ChildProcess> signal_;
  Scoutd a_, b_;
};

TEST_F(P2pEndToEndTest, AMachineWithTheCodeAndAPermitReachesTheSharedFilesOnly) {
  // A started at start-up; its id and code show in its setup.
  const Json setup = a_.Call("/get_setup_config")["data"];
  ASSERT_EQ(setup["p2p_status"], true) << setup.dump();
  EXPECT_EQ(setup["p2p_verify_code"], kCode);
  const std::string a = setup["p2p_id"];
  ASSERT_FALSE(a.empty());

  // B starts on request.
  const Json started = b_.Call("/p2p/start");
  ASSERT_EQ(started["meta"]["status"], "success") << started.dump();
  const std::string b = started["data"];
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);

  // Ping: the right code, a wrong one, and B's own id.
  EXPECT_EQ(Ping(a, kCode)["status"], "success");
  EXPECT_EQ(Ping(a, "wrong1")["name"], "用户未被授权");
  // The refusal for B's own id is a different one from that for a wrong code. The trailing space
  // is part of the expected message.
  EXPECT_EQ(Ping(b, kCode)["name"], "不能远程连接本机 ");

  // Search by name reaches only the permitted folder, whatever folders B names.
  const Json found = b_.Call("/p2p/search", {{"machines", {{{"machine_id", a}, {"machine_token", kCode}}}},
                                              {"file_name", "txt"},
                                              {"dirs", {tree_}},
                                              {"file_cati", {"commondoc"}}});
  const Json& rows = found["data"][a]["data"];
  ASSERT_TRUE(rows.is_array()) << found.dump();
  std::vector<std::string> ids;
  for (const auto& r : rows) {
    ids.push_back(r["id"]);
    EXPECT_EQ(r["could_download"], true);
  }
  // The permitted file has to be found; otherwise an empty result would also pass the check that
  // the private one is absent.
  EXPECT_NE(std::find(ids.begin(), ids.end(), Tree("docs/alpha.txt")), ids.end()) << found.dump();
  EXPECT_EQ(std::find(ids.begin(), ids.end(), Tree("private/secret.txt")), ids.end());

  // A large document arrives whole once its text is indexed; one outside the folders is refused.
  Json doc;
  // The first run does not guarantee that the text is ready, so the request is repeated until
  // content is a non-empty string. The type checks come first because get would throw on null.
  ASSERT_TRUE(Eventually(
      [&] {
        doc = Doc(a, kCode, Tree("docs/big.txt"));
        return doc["data"].is_object() && doc["data"]["content"].is_string() && !doc["data"]["content"].get<std::string>().empty();
      },
      std::chrono::seconds(120)))
      << doc.dump().substr(0, 500);
  EXPECT_EQ(doc["data"]["content"].get<std::string>().size(), big_.size());
  EXPECT_EQ(Doc(a, kCode, Tree("private/secret.txt"))["meta"]["name"], "用户未被授权");
  // As text this path begins with the permitted folder, but it resolves to the private file; a
  // plain prefix comparison would let it through.
  EXPECT_EQ(Doc(a, kCode, Tree("docs/../private/secret.txt"))["meta"]["name"], "用户未被授权");

  // Download with progress: the file arrives whole in parts.
  stdfs::create_directories(dir_ / "got");
  const std::string request = Json{{"to_folder", dir_ / "got"},
                                   {"force", false},
                                   {"files", {{{"machine_id", a}, {"machine_token", kCode}, {"id", Tree("docs/big.txt")},
                                               {"file_cati", "commondoc"}}}}}
                                  .dump();
  auto stream = RunStream(b_.port, {"/p2p/download", request, std::nullopt, false});
  // At least three frames must come before the last one, so a single closing frame does not pass
  // as progress.
  ASSERT_GE(stream.frames.size(), 4u);
  const Json last = Json::parse(stream.frames.back());
  EXPECT_EQ(last["meta"]["status"], "complete") << stream.frames.back();
  EXPECT_EQ(last["data"]["fail_ids"].size(), 0u) << stream.frames.back();
  EXPECT_FLOAT_EQ(last["data"]["percent"].get<float>(), 100.0f);
  EXPECT_EQ(ReadText(dir_ / "got/big.txt"), big_);
  // A second time the target exists.
  stream = RunStream(b_.port, {"/p2p/download", request, std::nullopt, false});
  // The same request is sent again with force false, so the existing big.txt is listed in fail_ids
  // with its cause.
  ASSERT_FALSE(stream.frames.empty());
  EXPECT_EQ(Json::parse(stream.frames.back())["data"]["fail_ids"][0]["cause"], "目标文件已经存在");

  // Preview of an image.
  const auto preview = Send(b_.port, {"GET", "/p2p/preview_image?filename=" + Tree("docs/scan.png") + "&machineid=" + a +
                                                 "&token=" + kCode, "", {}, false});
  EXPECT_EQ(preview.status, 200);
  EXPECT_EQ(preview.content_type, "image/png");
  ASSERT_GT(preview.body.size(), 8u);
  // A PNG file starts with an eight-byte signature whose letters "PNG" follow one non-text byte,
  // hence the offset of 1.
  EXPECT_EQ(preview.body.substr(1, 3), "PNG");

  // A new code: the old one is refused at once, the new one admitted.
  const std::string fresh = a_.Call("/p2p/change_token")["data"];
  // The new code is needed by the later pings, so a wrong length ends the test here.
  ASSERT_EQ(fresh.size(), 6u);
  EXPECT_EQ(Ping(a, kCode)["name"], "用户未被授权");
  EXPECT_EQ(Ping(a, fresh)["status"], "success");

  // Without a permit for B the code alone admits nothing.
  Json saved = a_.Call("/get_setup_config")["data"];
  // Only the permit list is replaced in the setup just read; the other settings go back as they
  // were. The entry for "all" gives way to one for another machine id, which leaves none that
  // covers B.
  saved["p2p_access_permit_list"] = {{{"machine_id", "someone-else"}, {"name", ""}, {"folder_scope", {Tree("docs")}}, {"download", true}}};
  const Json save = a_.Call("/set_setup_config", saved);
  ASSERT_EQ(save["meta"]["status"], "success") << save.dump();
  // The same code was admitted just before the save, so this refusal comes from the permit list
  // and not from the code.
  EXPECT_EQ(Ping(a, fresh)["name"], "用户未被授权");

  // Stopping ends access: B's requests fail to connect.
  EXPECT_EQ(b_.Call("/p2p/stop")["data"], false);
}

}  // namespace
}  // namespace quorvel
