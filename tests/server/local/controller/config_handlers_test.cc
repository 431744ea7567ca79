// "/get_config", "/set_config", "/set_setup_config", "/get_setup_config" and
// "/get_alreadyfullrun_config" over HTTP, with the sharing and cloud values as stored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "api_fixture.h"
#include "service/config/keys.h"
#include "service/config/setup_config.h"
#include "util/common/bounded_queue.h"

namespace quorvel::server::local {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::LocalApiTest;
using Json = nlohmann::json;

// A refused save repeats its text as both name and message and still carries "need_restart". Built
// by hand, so a change of key order shows.
std::string FullFailWith(const std::string& text) {
  return R"({"data":{"need_restart":false},"meta":{"status":"fail","code":"","total":"","name":")" + text +
         R"(","message":")" + text + R"("}})";
}

// One row of "type_infos". The two flags decide whether the extension ends up among the name types
// and the content types of the rebuilt setup.
Json Type(const std::string& cati, const std::string& ext, bool name, bool content,
          const std::string& source = "default", const std::string& desc = "") {
  return {{"cati", cati}, {"source", source}, {"ext", ext}, {"desc", desc}, {"nameIndex", name}, {"contentIndex", content}};
}

class ConfigHandlersTest : public LocalApiTest {
 protected:
  // A setup that passes every check: /data/docs indexed but its "private" folder, pdf and docx
  // by name, pdf also by content.
  static Json ValidSetup() {
    // The manual folder lies under the included one and outside the excluded one, and the manual
    // type is also a name type; moving either would make this setup a refused one.
    return {{"include_folders", {"/data/docs"}},
            {"exclude_folders", {"/data/docs/private"}},
            {"type_infos", {Type("commondoc", "pdf", true, true), Type("commondoc", "docx", true, false)}},
            {"customize_manual_index_folder", {"/data/docs/a"}},
            {"customize_manual_index_type", {"pdf"}},
            {"index_type", "auto"},
            {"auto_index", 2}};
  }
  // A missing key reads as an empty text, so comparing with "" also shows that nothing was
  // written.
  std::string Stored(std::string_view key) { return table_->GetConfig(key, ""); }
  Json Data(const quorvel::testing::Reply& reply) { return Json::parse(reply.body).at("data"); }
  config::SetupConfig DecodeStored() { return config::DecodeSetup(Stored(config::kDocfolderSetting)); }
};

TEST_F(ConfigHandlersTest, EachRefusalNamesItsValueAndChangesNothing) {
  // The permit is stored before any setup is saved, and its folder is outside ValidSetup. That
  // alone makes the first case fail with an unchanged setup.
  table_->SetConfig(config::kRemoteAccessPermitSetting,
                    R"([{"name":"n","username":"bob","password":"pw","folder_scope":"/shared"}])");
  const struct {
    const char* label;
    std::function<void(Json&)> change;
    std::string text;
  } cases[] = {
      {"LAN permit in force outside the folders", [](Json&) {}, "局域网共享文件夹/shared不在索引范围内"},
      {"peer permit folder", [](Json& s) { s["p2p_access_permit_list"] = {{{"machine_id", "all"}, {"folder_scope", {"/data/docs/x", "/elsewhere"}}}}; },
       "互联网共享文件夹/elsewhere不在索引范围内"},
      {"incremental folder under an excluded one", [](Json& s) { s["customize_increment_index_folder"] = {"/data/docs/private/x"}; },
       "变量索引文件夹/data/docs/private/x不在索引范围内"},
      {"incremental type", [](Json& s) { s["customize_increment_index_type"] = {"mp3"}; }, "变量索引文件类型mp3不在索引范围内"},
      {"manual folder", [](Json& s) { s["customize_manual_index_folder"] = {"/data/other"}; }, "手动索引文件夹/data/other不在索引范围内"},
      {"manual type that is no name type", [](Json& s) { s["customize_manual_index_type"] = {"txt"}; },
       "手动索引文件类型txt不在索引范围内"},
      {"a folder that is not absolute", [](Json& s) { s["include_folders"] = {"/data/docs", "docs"}; },
       "folder must be an absolute path: docs"},
  };
  const std::string setup_before = Stored(config::kDocfolderSetting);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Json setup = ValidSetup();
    c.change(setup);
    // The other cases include "/shared", so that the stored permit is satisfied and the refusal
    // can only come from the value under test.
    if (std::string(c.label).rfind("LAN", 0) != 0) setup["include_folders"].push_back("/shared");
    const auto reply = Post("/set_setup_config", setup.dump());
    // A refusal is an ordinary HTTP success; only the envelope tells it apart.
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, FullFailWith(c.text));
    EXPECT_EQ(Stored(config::kDocfolderSetting), setup_before);
    // The cloud values have a key of their own, which a refused save must leave unwritten too.
    EXPECT_EQ(Stored(config::kFeishuInfo), "");
  }

  // With a cloud app id the download folder is checked too.
  table_->SetConfig(config::kFeishuInfo, R"({"app_id":"cli_1","app_secret":"s","feishu_local_folder":""})");
  Json setup = ValidSetup();
  // The permit for "/shared" is still stored, so the folder is still needed to get as far as the
  // cloud check.
  setup["include_folders"].push_back("/shared");
  // The request sends no app id: the stored one is enough to have the folder checked.
  setup["feishu_base_info"] = {{"feishu_local_folder", "/cloud"}};
  EXPECT_EQ(Post("/set_setup_config", setup.dump()).body, FullFailWith("飞书本地文件夹/cloud不在索引范围内"));

  // An array, a broken text, an empty body and null get the same answer and leave the stored setup
  // alone.
  for (const char* body : {"[1,2]", "not json", "", "null"}) {
    EXPECT_EQ(Post("/set_setup_config", body).body, FullFailWith("setup must be a JSON object")) << body;
    EXPECT_EQ(Stored(config::kDocfolderSetting), setup_before);
  }
}

TEST_F(ConfigHandlersTest, SavesTheRebuiltSetupAndReportsWhetherItNeedsAFullRun) {
  BoundedQueue<int> observer;
  // Registered before the save, as the queue is how an observer learns of a changed setup.
  setup_->AddConfigObserver(observer);
  Json setup = ValidSetup();
  setup["include_content_types"] = Json::array();  // rebuilt from "type_infos" whatever it holds
  setup["type_infos"].push_back(Type("otherdoc", "abc", false, false, "append", "first"));
  // The same extension comes twice, under two categories and with two descriptions, to show below
  // which of them survive.
  setup["type_infos"].push_back(Type("others", "abc", false, false, "append", "second"));
  setup["feishu_base_info"] = {{"feishu_local_folder", "/anywhere"}};  // no app id: not checked

  const auto saved = Post("/set_setup_config", setup.dump());
  EXPECT_EQ(saved.body,
            R"({"data":{"need_restart":true},"meta":{"status":"success","code":"","total":"","name":"success","message":"success"}})");
  // TryRecv does not wait, so the notice has to be in the queue by the time the reply is here.
  EXPECT_TRUE(observer.TryRecv().has_value());
  // A change that needs a full run resets both run keys to "0", in step with the "need_restart" of
  // the reply.
  EXPECT_EQ(Stored(config::kConfigSync), "0");
  EXPECT_EQ(Stored(config::kAlreadyFullRun), "0");
  EXPECT_NE(table_->GetIndexedTime("/data/docs"), config::kNeverIndexed);
  // The cloud part goes to its own key even when its folder was not checked.
  EXPECT_THAT(Stored(config::kFeishuInfo), HasSubstr(R"("feishu_local_folder":"/anywhere")"));

  const Json got = Data(Post("/get_setup_config"));
  // Only pdf has its content flag set, so the empty list that was sent is replaced by one holding
  // pdf. The extension abc has both flags off and is in neither list.
  EXPECT_EQ(got["include_content_types"], Json({"pdf"}));
  EXPECT_EQ(got["include_name_types"], Json({"pdf", "docx"}));
  // For a repeated extension the later description wins, "second" here, while each category keeps
  // its own entry for it.
  EXPECT_EQ(got["append_types_name"], Json({{"abc", "second"}}));
  EXPECT_EQ(got["append_types"], Json({{"otherdoc", {"abc"}}, {"others", {"abc"}}}));
  EXPECT_EQ(got["auto_index"], 2);
  EXPECT_EQ(got["remote_server_status"], false);
  // The request held no verify code, so just the length of the one in the reply can be checked.
  EXPECT_EQ(got["p2p_verify_code"].get<std::string>().size(), config::kP2pVerifyCodeLength);
  // Read from the store, to show that the value was saved and not merely echoed.
  EXPECT_EQ(DecodeStored().AutoIndex, 2);

  // A change that needs no full run leaves the run keys alone.
  table_->SetConfig(config::kConfigSync, "1");
  // Both keys are set to "1" first, so that a wrong reset to "0" would be seen.
  table_->SetConfig(config::kAlreadyFullRun, "1");
  // The sole difference from the setup saved before.
  setup["abstract_size"] = 300;
  EXPECT_THAT(Post("/set_setup_config", setup.dump()).body, HasSubstr(R"({"need_restart":false})"));
  EXPECT_EQ(Stored(config::kConfigSync), "1");
  EXPECT_EQ(Stored(config::kAlreadyFullRun), "1");
  EXPECT_EQ(Data(Post("/get_alreadyfullrun_config")), Json({{"already_fullrun", "1"}}));
}

TEST_F(ConfigHandlersTest, SecretsAreMaskedInRepliesAndKeptWhenTheMaskComesBack) {
  // The three secrets sit in three separate keys, and "/get_setup_config" gathers them into one
  // reply.
  table_->SetConfig(config::kFeishuInfo,
                    R"({"app_id":"cli_1","app_secret":"app-s3cret","feishu_local_folder":"/data/docs/cloud"})");
  table_->SetConfig(config::kRemoteAccessPermitSetting,
                    R"([{"name":"Bob","username":"bob","password":"permit-pw","folder_scope":"/data/docs","search":true}])");
  table_->SetConfig(config::kRemoteAccessSetting,
                    R"([{"ip":"10.0.0.2","name":"pc","username":"u","password":"machine-pw","search":true}])");

  const auto shown = Post("/get_setup_config");
  // The whole body is searched, so a secret under an unexpected member is caught as well.
  for (const char* secret : {"app-s3cret", "permit-pw", "machine-pw"}) EXPECT_THAT(shown.body, Not(HasSubstr(secret)));
  const Json got = Data(shown);
  EXPECT_EQ(got["feishu_base_info"]["app_secret"], "******");
  EXPECT_EQ(got["feishu_base_info"]["app_id"], "cli_1");
  EXPECT_EQ(got["remote_permit_list"][0]["password"], "******");
  EXPECT_EQ(got["remote_access_list"][0]["password"], "******");

  // The reply saved back as it was shown: the stored secrets stay.
  Json back = got;
  // No setup was saved, so the folders have to be filled in: the permit on /data/docs and the
  // cloud folder below it would otherwise be refused.
  back["include_folders"] = {"/data/docs"};
  ASSERT_THAT(Post("/set_setup_config", back.dump()).body, HasSubstr(R"("status":"success")"));
  const config::SetupConfig stored = DecodeStored();
  // The setup keeps its own copies of the lists, and these must hold the real passwords, not the
  // mask. With at(0) an empty list fails the test cleanly.
  EXPECT_EQ(stored.RemoteAccessPermitList.at(0).Password, "permit-pw");
  EXPECT_EQ(stored.RemoteAccessList.at(0).Password, "machine-pw");
  EXPECT_EQ(stored.FeiShuBaseInfo.AppSecret, "app-s3cret");

  // "/get_config" masks the same fields; "/set_config" with the mask keeps the stored secret.
  const Json feishu = Data(Post("/get_config", R"({"config_name":"FeishuInfo","config_value":""})"));
  // The value is a JSON text inside a JSON reply, so it is parsed a second time.
  EXPECT_EQ(Json::parse(feishu["config_value"].get<std::string>())["app_secret"], "******");
  const Json permits = Data(Post("/get_config", R"({"config_name":"RemoteAccessPermitSetting","config_value":""})"));
  EXPECT_THAT(permits["config_value"].get<std::string>(), Not(HasSubstr("permit-pw")));
  Json changed = Json::parse(feishu["config_value"].get<std::string>());
  changed["feishu_local_folder"] = "/data/docs/new";
  EXPECT_EQ(Post("/set_config", Json({{"config_name", "FeishuInfo"}, {"config_value", changed.dump()}}).dump()).status, 200);
  // Only the masked member is filled from the store; the new folder sent beside it is taken.
  EXPECT_EQ(Json::parse(Stored(config::kFeishuInfo))["app_secret"], "app-s3cret");
  EXPECT_EQ(Json::parse(Stored(config::kFeishuInfo))["feishu_local_folder"], "/data/docs/new");
}

TEST_F(ConfigHandlersTest, GetConfigStoresAMissingKeyWithTheValueSent) {
  // Reading has a side effect here: the value sent is a default that is both returned and stored
  // when the key is missing.
  EXPECT_EQ(Post("/get_config", R"({"config_name":"NewKey","config_value":"7"})").body,
            R"({"data":{"config_name":"NewKey","config_value":"7"},"meta":{"status":"success","code":"","total":"","name":"success","message":"success"}})");
  EXPECT_EQ(Stored("NewKey"), "7");
  EXPECT_EQ(Post("/set_config", R"({"config_name":"NewKey","config_value":"8"})").body,
            R"({"data":{},"meta":{"status":"success","code":"","total":"","name":"success","message":"success"}})");
  // The key exists now, so the default "9" is ignored and "8" stays.
  EXPECT_EQ(Data(Post("/get_config", R"({"config_name":"NewKey","config_value":"9"})"))["config_value"], "8");
}

}  // namespace
}  // namespace quorvel::server::local
