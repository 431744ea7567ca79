// The cloud-documents routes through real HTTP and WebSocket connections, with the platform's
// stand-in behind them: the login with its checked state, the masked secret, the search's pages
// and what it tells about local copies, and the download stream's frames.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "feishu/core/feishu.h"
#include "feishu/stand_in.h"
#include "platform/process.h"
#include "server/local/controller/api_fixture.h"
#include "server/local/controller/feishu.h"
#include "server/local/controller/messages.h"
#include "server/local/ws_client.h"
#include "service/config/keys.h"
#include "support/scratch_dir.h"

namespace quorvel::server::local::testing {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using feishu::testing::PlatformStandIn;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

using Json = nlohmann::json;

class FeishuRoutesTest : public LocalApiTest {
 protected:
  void SetUp() override {
    // A write to a connection the other side has closed raises SIGPIPE, which by default ends the
    // whole test process.
    platform::IgnoreSigpipe();
    LocalApiTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // Both addresses are in the table before Feishu is built on it, so no request can go to the
    // real platform.
    table_->SetConfig(config::kFeishuPassportBaseUrl, stand_in_.Base());
    table_->SetConfig(config::kFeishuOpenApiBaseUrl, stand_in_.Base());
    feishu::core::Feishu::Options options;
    // Waiting between polls of an export would add to the run time of the download tests, so the
    // pause is cut to a millisecond.
    options.export_poll_interval = std::chrono::milliseconds(1);
    feishu_ = std::make_unique<feishu::core::Feishu>(*table_, RealClock(), options);
    port_ = server_->Port();
    // No request has arrived yet: the routes see these from the first on.
    deps_->feishu = feishu_.get();
    deps_->local_api_port = &port_;
    // The setup routes get their cloud settings from the same login that the /feishu routes use,
    // so a folder saved through one is seen by the other.
    deps_->sharing.cloud = std::make_shared<controller::FeishuCloudSettings>(feishu_->Login());
  }
  // Order matters: the server goes first because its routes hold a bare pointer to feishu_, and
  // feishu_ goes before the base class cleans up because it was built on a reference to the table.
  void TearDown() override {
    server_.reset();
    feishu_.reset();
    LocalApiTest::TearDown();
  }

  // A body that is not JSON makes parse throw, which fails the test, so callers can index the
  // result without checking it first.
  Json PostJson(const std::string& uri, const std::string& body = "") { return Json::parse(Post(uri, body).body); }
  Json Get(const std::string& uri) {
    return Json::parse(quorvel::testing::Send(server_->Port(), {"GET", uri, "", {}, false}).body);
  }
  // Starts a login and returns its state. The state is cut out as everything behind "&state=",
  // which is 7 characters long, so this relies on it being the last parameter of the address:
  // "...&state=abc" gives "abc".
  std::string Init(const std::string& secret = "app-secret-1") {
    const Json reply = PostJson("/feishu/init", Json{{"app_id", "cli_app"}, {"app_secret", secret},
                                                     {"feishu_local_folder", cloud_.path()}}.dump());
    const std::string url = reply["data"]["auth_url"];
    return url.substr(url.find("&state=") + 7);
  }
  // Plays the browser coming back from the platform's login page. Code and state go into the query
  // as they are, so they must not contain characters that need escaping.
  Json Auth(const std::string& code, const std::string& state) {
    return Get("/feishu/auth?code=" + code + "&state=" + state);
  }
  // Returns nothing because ASSERT_EQ needs a void function. A failure leaves this helper but not
  // the test that called it.
  void LogIn() { ASSERT_EQ(Auth("good-code", Init())["meta"]["status"], "success"); }
  // Opens the stream without an Origin, sends the list as its one message and returns the
  // handshake status together with the frames received.
  StreamOutcome Download(const Json& files) {
    return RunStream(server_->Port(), {"/feishu/download", Json{{"files", files}}.dump(), std::nullopt, false});
  }
  std::size_t TokenCalls() { return stand_in_.Seen("/suite/passport/oauth/token").size(); }

  // Declared ahead of feishu_, so it is destroyed after it and the addresses feishu_ was given
  // stay served for as long as feishu_ exists.
  PlatformStandIn stand_in_;
  std::unique_ptr<feishu::core::Feishu> feishu_;
  // Atomic and passed by address: the routes read it on the server's side when they build the
  // callback address, after SetUp has filled it in.
  std::atomic<int> port_{0};
  ScratchDir cloud_;
};

// The reply is compared as text, which also fixes the order of the keys, the null data and the
// total being a string.
TEST_F(FeishuRoutesTest, InitRefusesAFolderItCannotUse) {
  for (const std::string folder : {std::string(), std::string("relative/cloud")}) {
    const std::string body = Json{{"app_id", "cli_app"}, {"app_secret", "s"}, {"feishu_local_folder", folder}}.dump();
    EXPECT_EQ(Post("/feishu/init", body).body,
              R"({"data":null,"meta":{"status":"fail","code":"","total":"0","name":"请选择文件夹","message":"请选择文件夹"}})")
        << folder;
  }
  EXPECT_EQ(table_->GetConfig(config::kFeishuInfo, "none"), "none");  // nothing was stored
}

TEST_F(FeishuRoutesTest, InitSavesTheSettingsAndHandsOutTheLoginAddress) {
  const Json reply = PostJson("/feishu/init", Json{{"app_id", "cli_app"}, {"app_secret", "app-secret-1"},
                                                   {"feishu_local_folder", cloud_.path()}}.dump());
  // The port differs from run to run, so the expected callback is built from the live one.
  const std::string callback = "http://127.0.0.1:" + std::to_string(port_.load()) + "/feishu/auth";
  EXPECT_EQ(reply["meta"], (Json{{"status", "success"}, {"code", ""}, {"total", "0"}, {"name", "success"},
                                 {"message", "success"}}));
  // The secret comes back masked, and the status is still false because init does no more than
  // start a login.
  EXPECT_EQ(reply["data"]["feishu_base_info"], (Json{{"app_id", "cli_app"}, {"app_secret", "******"},
                                                     {"feishu_local_folder", cloud_.path()},
                                                     {"feishu_login_status", false}}));
  EXPECT_EQ(reply["data"]["callback_url"], callback);
  // The callback appears percent-encoded inside the address, with ":" as %3A and "/" as %2F. Only
  // the beginning is compared since the test cannot know the state that follows.
  EXPECT_THAT(reply["data"]["auth_url"].get<std::string>(),
              StartsWith(stand_in_.Base() + "/suite/passport/oauth/authorize?client_id=cli_app&response_type=code"
                                            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                         std::to_string(port_.load()) + "%2Ffeishu%2Fauth&state="));
  // The mask sent back keeps the stored secret.
  Init("******");
  // Masking applies to the replies; the table holds the secret in full. Had the mask been taken as
  // a new secret, "******" would be stored here.
  EXPECT_EQ(Json::parse(table_->GetConfig(config::kFeishuInfo, ""))["app_secret"], "app-secret-1");
}

TEST_F(FeishuRoutesTest, OnlyTheCallbackOfTheLoginStartedHereIsTaken) {
  const std::string state = Init();
  // A forged callback never reaches the platform.
  const Json forged = Auth("good-code", "forged-state");
  EXPECT_EQ(forged["meta"]["status"], "fail");
  EXPECT_EQ(forged["meta"]["message"], controller::msg::kLoginStateInvalid);
  // This failure carries an empty array as its data, unlike the null of a refused init.
  EXPECT_EQ(forged["data"], Json::array());
  EXPECT_EQ(TokenCalls(), 0u);

  // The forged attempt has not used up the real state: the login that was started can still be
  // finished.
  const Json ok = Auth("good-code", state);
  EXPECT_EQ(ok["meta"]["status"], "success");
  EXPECT_EQ(ok["data"]["feishu_login_status"], true);
  EXPECT_EQ(ok["data"]["app_secret"], "******");
  const auto seen = stand_in_.Seen("/suite/passport/oauth/token");
  // Fatal on purpose, since seen[0] is read next. The token request has to repeat the callback
  // address of the authorize request, as the OAuth code flow demands.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].body.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A" + std::to_string(port_.load())),
            std::string::npos);
  // The state is used up with its login.
  EXPECT_EQ(Auth("good-code", state)["meta"]["status"], "fail");
  // Still one call: the replay was stopped by its state, before the code was sent out again. The
  // line below shows that it did not end the running login either.
  EXPECT_EQ(TokenCalls(), 1u);
  EXPECT_EQ(PostJson("/feishu/info")["data"]["feishu_login_status"], true);
}

// The state is genuine here, so the code does reach the platform. The platform's error code and
// its description are both put into the message, and the login stays off.
TEST_F(FeishuRoutesTest, ARefusedCodeIsReportedWithThePlatformsReason) {
  const Json refused = Auth("bad-code", Init());
  EXPECT_EQ(refused["meta"]["message"],
            "get user access token failed, code: invalid_grant, message: the code is not valid");
  EXPECT_EQ(PostJson("/feishu/info")["data"]["feishu_login_status"], false);
}

TEST_F(FeishuRoutesTest, SearchNeedsALogin) {
  EXPECT_EQ(Post("/feishu/search", R"({"keyword":"x"})").body,
            R"({"data":[],"meta":{"status":"fail","code":"","total":"0","name":"fail","message":"请设置并登录飞书"}})");
}

// The 118 plain documents plus the deck and the sheet make 120 hits. With 50 to a page that takes
// three requests, at offsets 0, 50 and 100, the last bringing 20. The empty types list does not
// narrow the search: docx, slides and sheet hits all come back.
TEST_F(FeishuRoutesTest, SearchPagesThroughTheHitsAndTellsWhatIsLocal) {
  for (int i = 0; i < 118; ++i) stand_in_.AddDoc({"t" + std::to_string(i), "docx", "report " + std::to_string(i), "M", "x"});
  stand_in_.AddDoc({"deck", "slides", "report deck", "M", "x"});
  stand_in_.AddDoc({"local", "sheet", "report sums", "1700", "x"});
  // A local copy is recognised by its name, built as title, token and modified time plus the
  // extension for the type: "report sums", "local" and "1700" of a sheet give "report
  // sums_local_1700.xlsx".
  const std::string local = cloud_ / "report sums_local_1700.xlsx";
  WriteText(local, "sheet bytes");
  // The copy is also entered in the index, with its real size of 11 bytes. The category of this
  // row is what the hit later reports as file_cati.
  Add("commondoc", service::testing::Row(local, 100, 11, "xlsx", "", 1));
  LogIn();

  const Json reply = PostJson("/feishu/search", R"({"keyword":"report","types":[]})");
  EXPECT_EQ(reply["meta"]["total"], "120");
  ASSERT_EQ(reply["data"].size(), 120u);
  // Collects the offset of each search request in order of arrival, which shows that no page is
  // skipped or asked for twice.
  std::vector<std::int64_t> offsets;
  for (const auto& r : stand_in_.Seen("/open-apis/suite/docs-api/search/object"))
    offsets.push_back(Json::parse(r.body)["offset"]);
  EXPECT_THAT(offsets, ElementsAre(0, 50, 100));
  for (const Json& hit : reply["data"]) {
    // Three cases: a slides document can be neither fetched nor previewed, one with a current
    // local copy can be previewed but need not be fetched, and the others can be downloaded.
    if (hit["token"] == "deck") {
      EXPECT_EQ(hit["could_download"], false);
      EXPECT_EQ(hit["could_preview"], false);
    } else if (hit["token"] == "local") {
      EXPECT_EQ(hit["local_file_path"], local);
      EXPECT_EQ(hit["file_cati"], "commondoc");
      EXPECT_EQ(hit["could_preview"], true);
      EXPECT_EQ(hit["could_download"], false);
      EXPECT_EQ(hit["modified_time"], "1700");
    } else {
      EXPECT_EQ(hit["could_download"], true) << hit;
    }
    EXPECT_EQ(hit["could_update"], false);
  }
}

// Four documents cover the outcomes: an exported doc, a type that cannot be downloaded, a plain
// file, and a transfer that breaks off midway.
TEST_F(FeishuRoutesTest, DownloadStreamsEachDocumentsState) {
  stand_in_.AddDoc({"d1", "doc", "plan", "M1", "plan bytes"});
  stand_in_.AddDoc({"f1", "file", "data.csv", "M2", std::string(4096, 'c')});
  stand_in_.AddDoc({"cut", "file", "broken.txt", "M3", std::string(4096, 'b')});
  stand_in_.Locked([](PlatformStandIn::State& s) { s.cut_downloads = {"cut"}; });
  LogIn();
  const Json files = Json::array({{{"title", "plan"}, {"type", "doc"}, {"token", "d1"}, {"modified_time", "M1"}},
                                  {{"title", "deck"}, {"type", "slides"}, {"token", "s1"}, {"modified_time", "M"}},
                                  {{"title", "data.csv"}, {"type", "file"}, {"token", "f1"}, {"modified_time", "M2"}},
                                  {{"title", "broken.txt"}, {"type", "file"}, {"token", "cut"}, {"modified_time", "M3"}}});
  const StreamOutcome got = Download(files);
  ASSERT_EQ(got.status, 101);
  std::vector<std::pair<std::string, int>> frames;  // meta message and percent
  for (const auto& f : got.frames) {
    const Json j = Json::parse(f);
    frames.emplace_back(j["meta"]["message"], j["data"]["percent"]);
  }
  // Each document gets one frame before and one after its turn. The percent goes to 20, 70 and 95
  // after the first, third and fourth; the deck, refused for its type, leaves it at 20, while the
  // broken transfer still moves it on.
  EXPECT_EQ(frames, (std::vector<std::pair<std::string, int>>{{"正在下载plan", 0},
                                                              {"正在下载plan", 20},
                                                              {"正在下载deck", 20},
                                                              {"正在下载deck", 20},
                                                              {"正在下载data.csv", 20},
                                                              {"正在下载data.csv", 70},
                                                              {"正在下载broken.txt", 70},
                                                              {"正在下载broken.txt", 95},
                                                              {"complete", 95}}));
  // The infos are keyed by token, and the closing frame holds the final state of each document: 99
  // for one that is on disk, -1 for one that failed.
  const Json last = Json::parse(got.frames.back())["data"]["download_infos"];
  EXPECT_EQ(last["d1"]["status"], 99);
  EXPECT_EQ(last["d1"]["local_file_path"], cloud_ / "plan_d1_M1.docx");
  EXPECT_EQ(last["s1"]["status"], -1);
  EXPECT_EQ(last["s1"]["message"], "文件类型不支持下载");
  EXPECT_EQ(last["f1"]["status"], 99);
  EXPECT_EQ(last["cut"]["status"], -1);
  EXPECT_EQ(ReadText(cloud_ / "plan_d1_M1.docx"), "plan bytes");
  // The title "data.csv" already has an extension, so token and time go in front of it:
  // data_f1_M2.csv, not data.csv_f1_M2.
  EXPECT_EQ(ReadText(cloud_ / "data_f1_M2.csv"), std::string(4096, 'c'));
  // Neither the final name nor the temporary one may remain. A partial file under the final name
  // would pass for a finished copy on the next download.
  EXPECT_FALSE(stdfs::exists(cloud_ / "broken_cut_M3.txt"));
  EXPECT_FALSE(stdfs::exists(cloud_ / "broken_cut_M3.txt.quorveltemp"));

  // Again: the local copies are found under the same names and not fetched again.
  const std::size_t fetched = stand_in_.Seen("/open-apis/drive/v1/files/").size();
  const StreamOutcome again = Download(files);
  const Json infos = Json::parse(again.frames.back())["data"]["download_infos"];
  EXPECT_EQ(infos["d1"]["local_file_path"], cloud_ / "plan_d1_M1.docx");
  EXPECT_EQ(infos["f1"]["status"], 99);
  EXPECT_EQ(stand_in_.Seen("/open-apis/drive/v1/files/").size(), fetched + 1);  // only the cut one again
}

// The stream is opened all the same, and the refusal comes as a frame. Its entry shows a document
// that was not begun: status 0, percent 0 and no local path.
TEST_F(FeishuRoutesTest, ADownloadWithoutLoginSendsOneFailFrame) {
  const StreamOutcome got = Download(Json::array({{{"title", "plan"}, {"type", "doc"}, {"token", "d1"}}}));
  ASSERT_EQ(got.frames.size(), 1u);
  EXPECT_EQ(got.frames[0],
            R"({"data":{"percent":0,"message":"","download_infos":{"d1":{"title":"plan","type":"","token":"d1",)"
            R"("local_file_path":"","status":0,"percent":0,"message":""}}},"meta":{"status":"fail","code":"","total":"",)"
            R"("name":"请设置并登录飞书","message":"请设置并登录飞书"}})");
}

TEST_F(FeishuRoutesTest, TheSetupShowsTheLiveLoginAndStoresTheCloudFolder) {
  LogIn();
  const Json shown = PostJson("/get_setup_config")["data"]["feishu_base_info"];
  EXPECT_EQ(shown, (Json{{"app_id", "cli_app"}, {"app_secret", "******"}, {"feishu_local_folder", cloud_.path()},
                         {"feishu_login_status", true}}));

  // Posts just the cloud folder, with cloud_ as the one indexed folder. No secret or app id is
  // sent, so those must survive from the stored settings.
  auto save = [&](const std::string& folder) {
    return PostJson("/set_setup_config",
                    Json{{"include_folders", {cloud_.path()}}, {"feishu_base_info", {{"feishu_local_folder", folder}}}}.dump());
  };
  const Json refused = save("/elsewhere");
  EXPECT_EQ(refused["meta"]["message"], "飞书本地文件夹/elsewhere不在索引范围内");
  // A refused save must leave the live login's folder as it was.
  EXPECT_EQ(feishu_->Login().GetFeishuBaseInfo().FeiShuLocalFolder, cloud_.path());
  // The test does not create "sub" on disk; lying beneath an indexed folder is enough.
  const Json saved = save(cloud_ / "sub");
  EXPECT_EQ(saved["meta"]["status"], "success") << saved;
  // The live state has the new folder, still logged in, and stores it with the other settings.
  const global::FeiShuBaseInfo live = feishu_->Login().GetFeishuBaseInfo();
  EXPECT_EQ(live.FeiShuLocalFolder, cloud_ / "sub");
  EXPECT_TRUE(live.FeiLoginStatus);
  EXPECT_EQ(Json::parse(table_->GetConfig(config::kFeishuInfo, ""))["app_secret"], "app-secret-1");
}

}  // namespace
}  // namespace quorvel::server::local::testing
