// The login state on a real configuration table, refreshing against the stand-in on a clock of
// the test's own: tokens used until shortly before they expire, refusals reported at once, the
// OAuth state used once, and the cloud rows of the setup.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "feishu/core/auth.h"
#include "feishu/core/feishu.h"
#include "feishu/core/manual_clock.h"
#include "feishu/core/messages.h"
#include "feishu/stand_in.h"
#include "service/config/config_fixture.h"
#include "service/config/keys.h"

namespace quorvel::feishu::core {
namespace {

using testing::ManualClock;
using testing::PlatformStandIn;

class LoginTest : public config::testing::ConfigStoreTest {
 protected:
  void SetUp() override {
    ConfigStoreTest::SetUp();
    // A fatal failure in the base class only returns from its own SetUp, so without this check the
    // code below would go on with a table that may not be there.
    if (HasFatalFailure()) return;
    SetConfig(config::kFeishuPassportBaseUrl, stand_in_.Base());
    SetConfig(config::kFeishuOpenApiBaseUrl, stand_in_.Base());
    feishu_ = std::make_unique<Feishu>(*table_, clock_);
  }
  void TearDown() override {
    // Feishu was built on *table_, so it goes before the base class tears down.
    feishu_.reset();
    ConfigStoreTest::TearDown();
  }
  FeishuLogin& Login() { return feishu_->Login(); }
  // Logs in with the stand-in's code; the tokens it issued.
  void LogIn() {
    // The settings come first because storing them logs out; the other way round, the tokens just
    // set would be lost.
    Login().SetFeishuBaseInfo("cli_app", "app-secret-1", "/home/u/cloud", true);
    const auto tokens = CommonAuthUser(feishu_->Client(), "cli_app", "app-secret-1", "good-code", "http://cb");
    ASSERT_TRUE(tokens) << tokens.error().text;
    Login().SetFeishuAuthInfo(*tokens);
  }
  std::size_t Refreshes() {
    std::size_t n = 0;
    // The same address also serves the exchange of the login code, so only the body tells a
    // refresh apart.
    for (const auto& r : stand_in_.Seen("/suite/passport/oauth/token")) n += r.body.find("grant_type=refresh_token") != std::string::npos;
    return n;
  }

  PlatformStandIn stand_in_;
  ManualClock clock_;
  std::unique_ptr<Feishu> feishu_;
};

TEST_F(LoginTest, BeforeAnyLoginThereIsNoToken) {
  const auto token = Login().GetFeishuUsertoken();
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().text, msg::kPleaseSetAndLogin);
  EXPECT_FALSE(Login().GetFeishuBaseInfo().FeiLoginStatus);
}

TEST_F(LoginTest, ATokenIsRefreshedTenMinutesBeforeItExpires) {
  LogIn();
  EXPECT_EQ(*Login().GetFeishuUsertoken(), "at-1");
  // The token lasts 7200 seconds. After 6599 there are 601 left and it is still used; one second
  // later exactly 600 are left and it is replaced.
  clock_.Advance(std::chrono::seconds(7200 - 601));
  EXPECT_EQ(*Login().GetFeishuUsertoken(), "at-1");
  EXPECT_EQ(Refreshes(), 0u);
  clock_.Advance(std::chrono::seconds(1));
  EXPECT_EQ(*Login().GetFeishuUsertoken(), "at-2");
  EXPECT_EQ(Refreshes(), 1u);
  EXPECT_TRUE(Login().GetFeishuBaseInfo().FeiLoginStatus);
  EXPECT_EQ(Refreshes(), 1u);  // the new token lasts its own lifetime
}

TEST_F(LoginTest, ARefusedRefreshAsksForANewLoginAndKeepsTheTokens) {
  LogIn();
  stand_in_.Locked([](PlatformStandIn::State& s) { s.refuse_refresh = true; });
  clock_.Advance(std::chrono::seconds(7200));
  // The second round shows that a refusal changes nothing: the answer is the same and the tokens
  // are still held.
  for (int i = 0; i < 2; ++i) {
    const auto token = Login().GetFeishuUsertoken();
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().text, msg::kPleaseLoginAgain);
  }
  EXPECT_FALSE(Login().GetFeishuBaseInfo().FeiLoginStatus);
  // Once the platform takes the refresh token again, the kept tokens still serve.
  stand_in_.Locked([](PlatformStandIn::State& s) { s.refuse_refresh = false; });
  EXPECT_EQ(*Login().GetFeishuUsertoken(), "at-2");
}

TEST_F(LoginTest, AnExpiredRefreshTokenIsNotSent) {
  LogIn();
  // 2592000 seconds are 30 days, by which time the refresh token has run out too. The count below
  // shows that this is noticed locally, without asking the platform.
  clock_.Advance(std::chrono::seconds(2592000));
  const auto token = Login().GetFeishuUsertoken();
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().text, msg::kPleaseLoginAgain);
  EXPECT_EQ(Refreshes(), 0u);
}

TEST_F(LoginTest, NewSettingsLogOutAndAreStoredWithoutTokens) {
  LogIn();
  Login().SetFeishuBaseInfo("cli_2", "secret-2", "/home/u/cloud2", true);
  // The row is compared as a whole, so a token field left in it would fail the test.
  EXPECT_EQ(GetConfig(config::kFeishuInfo, ""),
            R"({"app_id":"cli_2","app_secret":"secret-2","feishu_local_folder":"/home/u/cloud2","feishu_login_status":false})");
  EXPECT_FALSE(Login().GetFeishuBaseInfo().FeiLoginStatus);
  Login().SetFeishuFolder("/home/u/other");
  EXPECT_EQ(nlohmann::json::parse(GetConfig(config::kFeishuInfo, ""))["feishu_local_folder"], "/home/u/other");
  // A restart reads the stored settings and is logged out.
  Restart();
  // A second instance knows only what the table holds, so the settings must come from there.
  Feishu again(*table_, clock_);
  const global::FeiShuBaseInfo info = again.Login().GetFeishuBaseInfo();
  EXPECT_EQ(info.AppId, "cli_2");
  EXPECT_EQ(info.FeiShuLocalFolder, "/home/u/other");
  EXPECT_FALSE(info.FeiLoginStatus);
}

TEST_F(LoginTest, ALoginStateIsTakenOnceAndOnlyTheLastOne) {
  const std::string first = Login().NewLoginState();
  const std::string second = Login().NewLoginState();
  EXPECT_NE(first, second);
  EXPECT_GE(second.size(), 32u);
  // Making the second state replaced the first. These three wrong guesses, one of them the right
  // state with a letter added, must not use up the pending state, which is still accepted
  // afterwards, once.
  EXPECT_FALSE(Login().TakeLoginState(first));
  EXPECT_FALSE(Login().TakeLoginState(""));
  EXPECT_FALSE(Login().TakeLoginState(second + "x"));
  EXPECT_TRUE(Login().TakeLoginState(second));
  EXPECT_FALSE(Login().TakeLoginState(second));
}

TEST_F(LoginTest, ARefusedCodeGivesThePlatformsReason) {
  // The client itself returns such a refusal as an ordinary reply; CommonAuthUser is what turns it
  // into a failure, with the platform's code and message in the text.
  const auto tokens = CommonAuthUser(feishu_->Client(), "cli_app", "app-secret-1", "forged", "http://cb");
  ASSERT_FALSE(tokens);
  EXPECT_EQ(tokens.error().text, "get user access token failed, code: invalid_grant, message: the code is not valid");
}

TEST_F(LoginTest, TheLoginAddressCarriesTheCallbackAndState) {
  // Each value is percent-encoded, so the colons and slashes of the callback cannot be read as
  // part of the outer address.
  EXPECT_EQ(GetAuthUrl("https://p.example", "cli a", "http://127.0.0.1:36600/feishu/auth", "S1"),
            "https://p.example/suite/passport/oauth/authorize?client_id=cli%20a&response_type=code&redirect_uri="
            "http%3A%2F%2F127.0.0.1%3A36600%2Ffeishu%2Fauth&state=S1");
}

}  // namespace
}  // namespace quorvel::feishu::core
