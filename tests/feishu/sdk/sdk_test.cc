// The platform client against the stand-in over real HTTP: what each call sends, error statuses
// as failures, downloads that appear only when complete, and the base addresses it accepts.
#include <stdlib.h>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>
#include <string>

#include <nlohmann/json.hpp>

#include "feishu/sdk/http.h"
#include "feishu/sdk/sdk.h"
#include "feishu/stand_in.h"
#include "support/scratch_dir.h"

namespace quorvel::feishu::sdk {
namespace {

namespace stdfs = std::filesystem;
using ::testing::HasSubstr;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;
using testing::CloudDoc;
using testing::PlatformStandIn;

TEST(QueryParamsTest, EncodesKeysAndValuesAndSkipsEmptyValues) {
  struct Case {
    QueryParams params;
    std::string query;
  };
  // A pair with an empty value is dropped, and when no pair is left the question mark goes too.
  for (const Case& c : {Case{{}, ""}, Case{{{"token", "abc"}}, "?token=abc"}, Case{{{"token", ""}}, ""},
                        Case{{{"a", "x y&z/"}, {"b", "1"}}, "?a=x%20y%26z%2F&b=1"}})
    EXPECT_EQ(ConvertToQueryParams(c.params), c.query);
}

TEST(BaseUrlTest, AcceptsHttpsAndPlainHttpOnlyOnLoopback) {
  struct Case {
    std::string base;
    std::string accepted;  // empty: refused
  };
  // A trailing slash is removed, so that paths beginning with a slash can be appended. The host is
  // compared as a whole: 127.0.0.1.example.cn starts like a loopback address but is another host.
  // User names and queries are refused even with https.
  for (const Case& c : {Case{"https://open.example.cn", "https://open.example.cn"},
                        Case{"https://open.example.cn/base/", "https://open.example.cn/base"},
                        Case{"http://127.0.0.1:36501", "http://127.0.0.1:36501"},
                        Case{"http://localhost:36501/", "http://localhost:36501"},
                        Case{"http://open.example.cn", ""}, Case{"http://127.0.0.1.example.cn", ""},
                        Case{"ftp://127.0.0.1", ""}, Case{"https://user@open.example.cn", ""},
                        Case{"https://open.example.cn/?a=b", ""}, Case{"", ""}, Case{"not a url", ""}}) {
    const auto got = CheckBaseUrl(c.base);
    if (c.accepted.empty()) {
      EXPECT_FALSE(got) << c.base;
    } else {
      ASSERT_TRUE(got) << c.base << ": " << got.error().text;
      EXPECT_EQ(*got, c.accepted);
    }
  }
}

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stand_in_.Locked([](PlatformStandIn::State& s) { s.access_token = "at-0"; });
    stand_in_.AddDoc({"d1", "doc", "plan", "1700000000", "docx bytes of plan"});
    // At 64 KiB the content is long enough to be cut off partway.
    stand_in_.AddDoc({"f1", "file", "report.pdf", "1700000001", std::string(64 * 1024, 'p')});
  }
  Client MakeClient(HttpOptions http = {}) {
    // The address is looked up through the fixture, so a client must not outlive the test that
    // made it.
    return Client({[this] { return Endpoints{stand_in_.Base(), stand_in_.Base()}; }, http});
  }

  PlatformStandIn stand_in_;
  ScratchDir dir_;
};

TEST_F(ClientTest, SearchSendsTheUserTokenAndTheRequestRecord) {
  const auto found = MakeClient().SearchDocs("at-0", "plan", 50, 0, {"doc"});
  ASSERT_TRUE(found) << found.error().text;
  EXPECT_EQ(found->Code, 0);
  ASSERT_EQ(found->Data.DocsEntities.size(), 1u);
  EXPECT_EQ(found->Data.DocsEntities[0].DocsToken, "d1");
  const auto seen = stand_in_.Seen("/open-apis/suite/docs-api/search/object");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].authorization, "Bearer at-0");
  // Compared as raw text, so the order of the keys counts as well as their values.
  EXPECT_EQ(seen[0].body, R"({"search_key":"plan","count":50,"offset":0,"docs_types":["doc"]})");
}

TEST_F(ClientTest, AnErrorStatusIsAFailureAndAPageThatIsNoJsonReadsEmpty) {
  // The path given here is only the beginning of the search address, and it is enough to make that
  // call fail.
  stand_in_.Locked([](PlatformStandIn::State& s) { s.fail_status["/open-apis/suite"] = 502; });
  const auto failed = MakeClient().SearchDocs("at-0", "plan", 50, 0, {});
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().text, HasSubstr("HTTP status 502"));

  // An HTML page with a success status decodes as an empty reply, as the platform's callers expect.
  stand_in_.Locked([](PlatformStandIn::State& s) { s.fail_status["/open-apis/suite"] = 200; });
  const auto empty = MakeClient().SearchDocs("at-0", "plan", 50, 0, {});
  ASSERT_TRUE(empty) << empty.error().text;
  EXPECT_EQ(empty->Code, 0);
  EXPECT_TRUE(empty->Data.DocsEntities.empty());
}

TEST_F(ClientTest, ARefusedLoginCodeCarriesThePlatformsReason) {
  const auto refused = MakeClient().CommonGetUserAccessToken("cli_app", "app-secret-1", "bad", "http://x/cb");
  // A refusal is a decoded reply, not a failure: the result holds a value, and callers have to
  // look at Error before using any token.
  ASSERT_TRUE(refused) << refused.error().text;
  EXPECT_EQ(refused->Error, "invalid_grant");
  EXPECT_EQ(refused->ErrorDescription, "the code is not valid");
  const auto seen = stand_in_.Seen("/suite/passport/oauth/token");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body,
            "client_id=cli_app&client_secret=app-secret-1&code=bad&grant_type=authorization_code&redirect_uri=http%3A%2F%2Fx%2Fcb");
}

TEST_F(ClientTest, DownloadsAppearUnderTheirNameOnlyWhenComplete) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string token;
    bool ok;
  };
  const std::string target = dir_ / "report_f1_1700000001.pdf";
  // The order matters: the first case turns cutting on, the second turns it off again, and the
  // last arranges nothing and relies on that.
  for (const Case& c : std::vector<Case>{
           {"cut off midway", [&] { stand_in_.Locked([](auto& s) { s.cut_downloads = {"f1"}; }); }, "f1", false},
           {"error status", [&] { stand_in_.Locked([](auto& s) { s.cut_downloads.clear(); }); }, "nope", false},
           {"complete", [] {}, "f1", true}}) {
    // Written anew for each case, so a failed download can be seen to leave the old file alone and
    // a complete one to replace it.
    WriteText(target, "older copy");
    c.arrange();
    const auto done = MakeClient().DownloadFile("at-0", c.token, target);
    EXPECT_EQ(done.has_value(), c.ok) << c.name << (done ? "" : ": " + done.error().text);
    EXPECT_EQ(ReadText(target), c.ok ? std::string(64 * 1024, 'p') : "older copy") << c.name;
    // The temporary file next to the target must be gone after failure as well as success.
    EXPECT_FALSE(stdfs::exists(target + kTempSuffix)) << c.name;
  }
}

TEST_F(ClientTest, DownloadsToTheSamePathTakeTurns) {
  // Slow answers make the two downloads overlap unless one really waits for the other.
  stand_in_.Locked([](PlatformStandIn::State& s) { s.slow_downloads = {"f1"}; });
  Client client = MakeClient();
  const std::string target = dir_ / "report.pdf";
  std::vector<std::thread> both;
  // Both threads add to this, so it is atomic; it is compared only after they have been joined.
  std::atomic<int> done{0};
  for (int i = 0; i < 2; ++i) both.emplace_back([&] { done += client.DownloadFile("at-0", "f1", target).has_value(); });
  for (auto& t : both) t.join();
  EXPECT_EQ(done, 2);
  // The highest number of downloads in progress at once. Both calls go to the same target, so
  // running together they could mix their bytes in one temporary file.
  EXPECT_EQ(stand_in_.Locked([](PlatformStandIn::State& s) { return s.most_downloading; }), 1);
  EXPECT_EQ(ReadText(target), std::string(64 * 1024, 'p'));
  EXPECT_FALSE(stdfs::exists(target + kTempSuffix));
}

TEST_F(ClientTest, ExportedFilesAreFetchedByTheirFileToken) {
  const std::string target = dir_ / "plan.docx";
  ASSERT_TRUE(MakeClient().DownloadExportTask("at-0", "ft-d1", target));
  EXPECT_EQ(ReadText(target), "docx bytes of plan");
  // A file token that would climb out of its path segment stays one segment.
  EXPECT_FALSE(MakeClient().DownloadExportTask("at-0", "../../files/f1", dir_ / "x"));
  // Had the dots and slashes been sent as they stand, the request would have ended up at the
  // address for uploaded files, which must have seen nothing.
  EXPECT_EQ(stand_in_.Seen("/open-apis/drive/v1/files/").size(), 0u);
}

TEST_F(ClientTest, ConnectsDirectlyWhateverTheProxySettings) {
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
  ::setenv("HTTP_PROXY", "http://127.0.0.1:9", 1);
  const auto found = MakeClient().SearchDocs("at-0", "plan", 50, 0, {});
  ::unsetenv("http_proxy");
  ::unsetenv("HTTP_PROXY");
  // Checked only after the variables are removed, because a failed ASSERT returns at once and
  // would leave them set for later tests.
  ASSERT_TRUE(found) << found.error().text;
  EXPECT_EQ(found->Data.DocsEntities.size(), 1u);
}

TEST_F(ClientTest, ARefusedBaseAddressIsNeverContacted) {
  // Building the client succeeds even with this address, plain http to a host that is not
  // loopback. It is the call that checks it, and the error names the address refused.
  Client client({[] { return Endpoints{"http://cloud.example", "http://cloud.example"}; }, {}});
  const auto refused = client.SearchDocs("at-0", "plan", 50, 0, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "feishu base url not allowed: http://cloud.example");
}

}  // namespace
}  // namespace quorvel::feishu::sdk
