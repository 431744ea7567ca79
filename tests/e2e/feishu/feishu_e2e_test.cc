// scoutd end to end for cloud documents, against the platform's stand-in on 127.0.0.1: the
// login with its checked state, a token refreshed before it expires, a search, the download of
// several documents with progress frames under names that stay the same when downloaded again,
// a download cut off midway that leaves nothing under its name, and the downloaded folder
// indexed and searched like local files.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "datastore/sqlite_store.h"
#include "feishu/stand_in.h"
#include "platform/process.h"
#include "server/local/http_client.h"
#include "server/local/ws_client.h"
#include "e2e/scoutd_home.h"
#include "support/eventually.h"
#include "support/scratch_dir.h"

namespace quorvel {
namespace {

namespace stdfs = std::filesystem;
using feishu::testing::PlatformStandIn;
using Json = nlohmann::json;
using quorvel::testing::Eventually;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using server::local::testing::Post;
using server::local::testing::RunStream;
using server::local::testing::StreamOutcome;

const std::string kDistBin = QUORVEL_DIST "/bin";

class FeishuEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::IgnoreSigpipe();
    stand_in_.AddDoc({"d1", "docx", " Quarterly plan ", "1700000001", "exported plan"});
    stand_in_.AddDoc({"n1", "file", "zebra notes.txt", "1700000002", "the zebra crossing budget"});
    stand_in_.AddDoc({"c1", "file", "broken.txt", "1700000003", std::string(8192, 'b')});
    stand_in_.Locked([](PlatformStandIn::State& s) {
      s.job_statuses = {1, 0};
      s.cut_downloads = {"c1"};
      s.expires_in = 500;  // within the refresh margin: the first use refreshes it
    });

    stdfs::create_directories(cloud_);
    quorvel::testing::MakeScoutdHome(dir_.path(), SCOUTD_PROGRAM, kDistBin);
    if (HasFatalFailure()) return;
    const Json setup = {{"include_folders", {cloud_}},
                        {"include_name_types", {"txt", "docx", "xlsx"}},
                        {"include_content_types", {"txt"}},
                        {"include_folder", true}};
    auto store = datastore::SqliteStore::Open(dir_ / "data/files.sqlite", datastore::SetupForProgramFolder(kDistBin));
    ASSERT_TRUE(store) << store.error().text;
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"DocfolderSetting", setup.dump()},
             {"FeishuPassportBaseUrl", stand_in_.Base()},
             {"FeishuOpenApiBaseUrl", stand_in_.Base()}})
      (*store)->CommonRun("insert into t_config(config_name, config_value) values(?, ?)", {key, value});
    store->reset();

    platform::ChildSpec spec;
    spec.argv = {dir_ / "bin/scoutd", "-app_port_file", dir_ / "port", "-app_log_path", dir_ / "log/scoutd",
                 "-app_data_path", dir_ / "data/files.sqlite", "-ppid", std::to_string(::getpid())};
    spec.working_folder = dir_.path();
    spec.out = spec.err = platform::StdStream::AppendTo(dir_ / "scoutd.out");
    auto child = platform::ChildProcess::Start(spec);
    ASSERT_TRUE(child) << child.error().text;
    scoutd_ = *child;
    ASSERT_TRUE(Eventually([&] { return !ReadText(dir_ / "port").empty(); }, std::chrono::seconds(60)))
        << ReadText(dir_ / "scoutd.out");
    port_ = std::stoi(ReadText(dir_ / "port"));
  }
  void TearDown() override {
    if (scoutd_) scoutd_->Kill();
  }

  Json PostJson(const std::string& uri, const std::string& body = "") { return Json::parse(Post(port_, uri, body).body); }
  Json Get(const std::string& uri) {
    return Json::parse(quorvel::testing::Send(port_, {"GET", uri, "", {}, false}).body);
  }
  StreamOutcome Download(const Json& files) {
    return RunStream(port_, {"/feishu/download", Json{{"files", files}}.dump(), std::nullopt, false});
  }
  std::vector<std::string> Found(const std::string& body) {
    std::vector<std::string> ids;
    const Json reply = PostJson("/search", body);
    for (const auto& row : reply["data"]) ids.push_back(row["id"]);
    return ids;
  }

  PlatformStandIn stand_in_;
  ScratchDir dir_;
  std::string cloud_ = dir_ / "cloud";
  std::shared_ptr<platform::ChildProcess> scoutd_;
  int port_ = 0;
};

TEST_F(FeishuEndToEndTest, LogsInSearchesDownloadsAndIndexesCloudDocuments) {
  // Init: the login address carries the callback of this service and a state.
  const Json init = PostJson("/feishu/init", Json{{"app_id", "cli_app"}, {"app_secret", "app-secret-1"},
                                                  {"feishu_local_folder", cloud_}}.dump());
  ASSERT_EQ(init["meta"]["status"], "success") << init;
  EXPECT_EQ(init["data"]["callback_url"], "http://127.0.0.1:" + std::to_string(port_) + "/feishu/auth");
  EXPECT_EQ(init["data"]["feishu_base_info"]["app_secret"], "******");
  const std::string auth_url = init["data"]["auth_url"];
  const std::string state = auth_url.substr(auth_url.find("&state=") + 7);

  // A callback without the state handed out is refused; the one with it logs in.
  EXPECT_EQ(Get("/feishu/auth?code=good-code&state=nope")["meta"]["status"], "fail");
  EXPECT_EQ(Get("/feishu/auth?code=good-code")["meta"]["status"], "fail");
  EXPECT_TRUE(stand_in_.Seen("/suite/passport/oauth/token").empty());
  const Json auth = Get("/feishu/auth?code=good-code&state=" + state);
  ASSERT_EQ(auth["meta"]["status"], "success") << auth;
  stand_in_.Locked([](PlatformStandIn::State& s) { s.expires_in = 7200; });  // for the refreshed token

  // The token expires within ten minutes, so it is refreshed before the search uses it.
  EXPECT_EQ(PostJson("/feishu/info")["data"]["feishu_login_status"], true);
  const Json found = PostJson("/feishu/search", R"({"keyword":"","types":[]})");
  ASSERT_EQ(found["meta"]["total"], "3") << found;
  std::size_t refreshes = 0;
  for (const auto& r : stand_in_.Seen("/suite/passport/oauth/token"))
    refreshes += r.body.find("grant_type=refresh_token") != std::string::npos;
  EXPECT_GE(refreshes, 1u);
  const std::string current = stand_in_.Locked([](PlatformStandIn::State& s) { return s.access_token; });
  EXPECT_NE(current, "at-1");
  const auto searches = stand_in_.Seen("/open-apis/");
  ASSERT_FALSE(searches.empty());
  for (const auto& r : searches) EXPECT_EQ(r.authorization, "Bearer " + current) << r.path;

  // Download all three with progress; the one cut off midway leaves nothing under its name.
  Json files = Json::array();
  for (const Json& hit : found["data"]) {
    EXPECT_EQ(hit["could_download"], true) << hit;
    files.push_back({{"title", hit["title"]}, {"type", hit["type"]}, {"token", hit["token"]},
                     {"url", hit["url"]}, {"modified_time", hit["modified_time"]}});
  }
  const StreamOutcome got = Download(files);
  ASSERT_EQ(got.status, 101);
  ASSERT_EQ(got.frames.size(), 7u);
  const Json last = Json::parse(got.frames.back());
  EXPECT_EQ(last["meta"]["status"], "complete");
  EXPECT_EQ(last["data"]["percent"], 95);
  const Json& infos = last["data"]["download_infos"];
  EXPECT_EQ(infos["d1"]["status"], 99);
  EXPECT_EQ(infos["n1"]["status"], 99);
  EXPECT_EQ(infos["c1"]["status"], -1);
  const std::string plan = cloud_ + "/Quarterly plan_d1_1700000001.docx";
  const std::string notes = cloud_ + "/zebra notes_n1_1700000002.txt";
  EXPECT_EQ(infos["d1"]["local_file_path"], plan);
  EXPECT_EQ(ReadText(plan), "exported plan");
  EXPECT_EQ(ReadText(notes), "the zebra crossing budget");
  std::vector<std::string> names;
  for (const auto& e : stdfs::directory_iterator(cloud_)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Quarterly plan_d1_1700000001.docx", "zebra notes_n1_1700000002.txt"}));

  // Downloaded again: the same names, nothing fetched twice, and the search sees local copies.
  const std::size_t exports = stand_in_.Seen("/open-apis/drive/v1/export_tasks").size();
  const StreamOutcome again = Download(files);
  EXPECT_EQ(Json::parse(again.frames.back())["data"]["download_infos"]["n1"]["local_file_path"], notes);
  EXPECT_EQ(stand_in_.Seen("/open-apis/drive/v1/export_tasks").size(), exports);
  const Json after = PostJson("/feishu/search", R"({"keyword":"","types":[]})");
  for (const Json& hit : after["data"])
    EXPECT_EQ(hit["could_download"], hit["token"] == "c1") << hit;

  // The folder is indexed like any other: by name, and the text file by its words.
  ASSERT_EQ(Post(port_, "/start").status, 200);
  ASSERT_TRUE(Eventually(
      [&] {
        return Post(port_, "/current_index_status/all").body.find(R"("index_status":"IndexDocDone")") !=
               std::string::npos;
      },
      std::chrono::seconds(120)));
  EXPECT_EQ(Found(R"({"file_name":"Quarterly","file_cati":["commondoc","otherdoc"]})"), std::vector<std::string>{plan});
  EXPECT_TRUE(Eventually(
      [&] { return Found(R"({"keyword":"crossing","file_cati":["commondoc","otherdoc"]})") == std::vector<std::string>{notes}; },
      std::chrono::seconds(120)))
      << ReadText(dir_ / "scoutd.out");

  // No secret, login code or token reached a log.
  std::vector<std::string> logs = {dir_ / "scoutd.out"};
  for (const auto& e : stdfs::directory_iterator(dir_ / "log")) logs.push_back(e.path());
  for (const std::string& log : logs)
    for (const char* secret : {"app-secret-1", "good-code", "at-1", "at-2", "rt-1", "rt-2"})
      EXPECT_EQ(ReadText(log).find(secret), std::string::npos) << secret << " in " << log;
}

}  // namespace
}  // namespace quorvel
