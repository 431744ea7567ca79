// The remote-access routes through the local API: the approved addresses and their switch, the
// LAN permits and the remote machines, each change saved at once and answered with the list,
// passwords masked in every reply and never logged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "server/local/controller/api_fixture.h"
#include "support/scratch_dir.h"

namespace quorvel::server::local {
namespace {

using Json = nlohmann::ordered_json;
using testing::FullSuccess;

// The failure of the add routes: data an empty list.
std::string ListFail(const std::string& message) {
  // Differs from FullFail in its data, which is [] where the other has {}.
  return R"({"data":[],"meta":{"status":"fail","code":"","total":"","name":"fail","message":")" + message + R"("}})";
}

class RemoteAccessRoutesTest : public testing::LocalApiTest {
 protected:
  // The default "missing" tells an absent key from one that holds an empty text or an empty list.
  std::string Stored(const char* key) const { return table_->GetConfig(key, "missing"); }

  // Every log file's text.
  std::string Logs() const {
    std::string all;
    // Walks subfolders too, so a log file placed deeper is still searched for secrets.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ + "/log"))
      if (e.is_regular_file()) all += quorvel::testing::ReadText(e.path());
    return all;
  }
};

TEST_F(RemoteAccessRoutesTest, ApprovedAddressesAreFilteredChangedAndSaved) {
  // Written as text in the key order of the replies, so that the same string serves as request, as
  // expected reply and as stored value.
  const std::string office = R"({"ip":"192.168.1.10","description":"office","approved":true})";
  // The description holds "192.168" although the address does not, which lets the filters below
  // show that the key is looked up in both.
  const std::string home = R"({"ip":"10.0.0.5","description":"home 192.168 vpn","approved":false})";
  EXPECT_EQ(Post("/remote_access_permit_ip/add", office).body, FullSuccess("[" + office + "]", ""));
  EXPECT_EQ(Post("/remote_access_permit_ip/add", home).body, FullSuccess("[" + office + "," + home + "]", ""));
  // The store holds the same text as the reply, so the change was saved before the answer went
  // out.
  EXPECT_EQ(Stored("RemoteAccessPermitIP"), "[" + office + "," + home + "]");

  struct Case {
    const char* request;
    const char* reply;
  } cases[] = {
      {R"({"ip":"192.168.1.10"})", "ip已经存在"},
      {R"({"ip":"300.1.1.1"})", "ip格式不正确"},
  };
  // One address is already listed, the other has a part above 255. Both are refused with an empty
  // list as data, not with the current one.
  for (const auto& c : cases) EXPECT_EQ(Post("/remote_access_permit_ip/add", c.request).body, ListFail(c.reply));
  EXPECT_EQ(Stored("RemoteAccessPermitIP"), "[" + office + "," + home + "]");

  // Status 1 keeps the approved addresses and 2 the others, while 0 and 3 do not filter. The key
  // is matched with regard to case, so "Office" does not find "office".
  struct Filter {
    const char* request;
    std::string found;
  } filters[] = {
      {R"({"key":"192.168","approve_status":1})", "[" + office + "]"},
      {R"({"key":"192.168","approve_status":0})", "[" + office + "," + home + "]"},
      {R"({"key":"192.168","approve_status":2})", "[" + home + "]"},
      {R"({"key":"","approve_status":3})", "[" + office + "," + home + "]"},
      {R"({"key":"Office"})", "[]"},
  };
  for (const auto& f : filters)
    EXPECT_EQ(Post("/remote_access_permit_ip/list", f.request).body, FullSuccess(f.found, "")) << f.request;

  // Edit and delete of an address that is not listed change nothing and still answer success.
  EXPECT_EQ(Post("/remote_access_permit_ip/edit", R"({"ip":"10.9.9.9","approved":true})").body,
            FullSuccess("[" + office + "," + home + "]", ""));
  // The address is the key of an edit: the description and the approval of that entry are
  // replaced, and its place in the list stays.
  const std::string home_ok = R"({"ip":"10.0.0.5","description":"approved now","approved":true})";
  EXPECT_EQ(Post("/remote_access_permit_ip/edit", home_ok).body, FullSuccess("[" + office + "," + home_ok + "]", ""));
  EXPECT_EQ(Post("/remote_access_permit_ip/del", R"({"ip":"192.168.1.10"})").body, FullSuccess("[" + home_ok + "]", ""));
  EXPECT_EQ(Stored("RemoteAccessPermitIP"), "[" + home_ok + "]");

  EXPECT_EQ(Post("/remote_access_permit_ip/control", R"({"limit":true})").body, FullSuccess("true", ""));
  // The switch acts on the live list at once and is stored as well, so both are checked.
  EXPECT_TRUE(permit_ips_.IpLimitOn());
  EXPECT_EQ(Stored("RemoteAccessPermitIpLimit"), "1");
  EXPECT_EQ(Post("/remote_access_permit_ip/control", R"({"limit":false})").body, FullSuccess("false", ""));
  EXPECT_FALSE(permit_ips_.IpLimitOn());
  // Switched off is stored as "-1", not as "0" or an empty text.
  EXPECT_EQ(Stored("RemoteAccessPermitIpLimit"), "-1");
}

TEST_F(RemoteAccessRoutesTest, PermitsAreShownMaskedAndTheMaskKeepsTheUsersPassword) {
  // An unusual text, so that finding it in a log can only mean that the password was written
  // there.
  const std::string secret = "permit-secret-7781";
  // Json keeps the order of insertion here, so the text built has the key order of the replies and
  // can be compared as it is. Preview and download stay off throughout.
  auto permit = [](const std::string& name, const std::string& user, const std::string& password,
                   const std::string& folder, bool search, bool upload) {
    return Json{{"name", name},     {"username", user},   {"password", password}, {"folder_scope", folder},
                {"search", search}, {"preview", false},   {"download", false},    {"upload", upload}}
        .dump();
  };
  // The same permit as a reply shows it: everything equal but the password.
  auto shown = [&](const std::string& name, const std::string& user, const std::string& folder, bool search,
                   bool upload) { return permit(name, user, "******", folder, search, upload); };
  // The first permit of a user has to bring a real name and password; the later ones can borrow
  // both from it.
  EXPECT_EQ(Post("/remote_access_permit/add", permit("Sales team", "bob", secret, "/srv/share", true, false)).body,
            FullSuccess("[" + shown("Sales team", "bob", "/srv/share", true, false) + "]", ""));
  // A further permit of the same user sent with the mask, as the list showed it, keeps the password.
  EXPECT_EQ(Post("/remote_access_permit/add", permit("", "bob", "******", "/srv/inbox", false, true)).body,
            FullSuccess("[" + shown("Sales team", "bob", "/srv/share", true, false) + "," +
                            shown("Sales team", "bob", "/srv/inbox", false, true) + "]",
                        ""));
  // The store must hold the real password in both rows, since a saved mask would lock the user
  // out. The second permit was sent without a name and took "Sales team" from the first.
  const Json stored = Json::parse(Stored("RemoteAccessPermitSetting"));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["password"], secret);
  EXPECT_EQ(stored[1]["password"], secret);
  // The live list admits the user with the real password, so the list in memory and the stored one
  // agree.
  EXPECT_TRUE(permits_.GetPermitInfo("bob", secret).first);

  // For carol, who has no permit yet, an empty password and the mask both fail, as there is
  // nothing to keep. For bob the empty name and password are filled in, so his rows reach the
  // folder checks: /srv/share/sub lies inside his searchable /srv/share, and /srv/inbox is already
  // his upload folder. The last name belongs to bob.
  struct Case {
    std::string request;
    std::string error;
  } cases[] = {
      {permit("x", "", "p", "/a", true, false), "用户名不能为空"},
      {permit("x", "carol", "p", "", true, false), "文件夹范围不能为空"},
      {permit("x", "carol", "p", "/a", false, false), "至少选择一项权限"},
      {permit("x", "carol", "", "/a", true, false), "密码不能为空"},
      {permit("x", "carol", "******", "/a", true, false), "密码不能为空"},
      {permit("", "carol", "p", "/a", true, false), "名称不能为空"},
      {permit("", "bob", "", "/srv/share/sub", true, false), "用户文件夹范围已存在"},
      {permit("", "bob", "", "/srv/other", false, true), "用于上传的文件夹已经设置"},
      {permit("Sales team", "carol", "p", "/srv/c", true, false), "名称Sales team已经被使用"},
  };
  for (const auto& c : cases) EXPECT_EQ(Post("/remote_access_permit/add", c.request).body, ListFail(c.error)) << c.request;
  // None of the refused permits left a trace in the store.
  EXPECT_EQ(Json::parse(Stored("RemoteAccessPermitSetting")), stored);

  // A name matches by a part of it and with regard to case. Of several rights one is enough: the
  // last row finds the /srv/share permit by "search" although its preview is off. An unknown right
  // matches nothing.
  struct Filter {
    const char* request;
    std::string found;
  } filters[] = {
      {R"({"permits":["upload"]})", "[" + shown("Sales team", "bob", "/srv/inbox", false, true) + "]"},
      {R"({"name":"Sales"})", "[" + shown("Sales team", "bob", "/srv/share", true, false) + "," +
                                    shown("Sales team", "bob", "/srv/inbox", false, true) + "]"},
      {R"({"name":"sales"})", "[]"},
      {R"({"permits":["everything"]})", "[]"},
      {R"({"permits":["preview","search"]})", "[" + shown("Sales team", "bob", "/srv/share", true, false) + "]"},
  };
  for (const auto& f : filters)
    EXPECT_EQ(Post("/remote_access_permit/list", f.request).body, FullSuccess(f.found, "")) << f.request;

  // The right name with another folder removes nothing.
  const std::string both = "[" + shown("Sales team", "bob", "/srv/share", true, false) + "," +
                           shown("Sales team", "bob", "/srv/inbox", false, true) + "]";
  // Permits of one user share a name, so the folder is needed to tell them apart. A pair that
  // matches nothing still answers success with the full list.
  EXPECT_EQ(Post("/remote_access_permit/del", R"({"name":"Sales team","folder_scope":"/srv/x"})").body,
            FullSuccess(both, ""));
  EXPECT_EQ(Post("/remote_access_permit/del", R"({"name":"Sales team","folder_scope":"/srv/share"})").body,
            FullSuccess("[" + shown("Sales team", "bob", "/srv/inbox", false, true) + "]", ""));
  EXPECT_EQ(Json::parse(Stored("RemoteAccessPermitSetting")).size(), 1u);
  EXPECT_NE(Logs().find("req:"), std::string::npos);  // the requests were logged, without the secret
  // This means something only because "req:" was found before: an empty log would pass it too.
  EXPECT_EQ(Logs().find(secret), std::string::npos);
}

TEST_F(RemoteAccessRoutesTest, RemoteMachinesAreSavedAndProbedWithoutShowingTheirPasswords) {
  const std::string secret = "machine-secret-5512";
  // Nothing listens on the remote port on 127.0.0.1: every probe fails at once.
  const std::string added = Json{{"ip", "127.0.0.1"}, {"name", "desk"}, {"username", "bob"}, {"password", secret},
                                 {"upload", true},   {"search", true},  {"status", true}}
                                .dump();
  // The flags come back as they were sent. The add does not probe, or "status" would be false
  // already.
  const std::string shown = R"({"ip":"127.0.0.1","name":"desk","username":"bob","password":"******","upload":true,"search":true,"status":true})";
  EXPECT_EQ(Post("/remote_access/add", added).body, FullSuccess("[" + shown + "]", ""));
  // Only the reply is masked; the probe needs the real password from the list.
  EXPECT_EQ(Json::parse(Stored("RemoteAccessSetting"))[0]["password"], secret);
  // The plain list does not probe either, so "status" is still true.
  EXPECT_EQ(Post("/remote_access/list").body, FullSuccess("[" + shown + "]", ""));

  struct Case {
    const char* request;
    const char* error;
  } cases[] = {
      {R"({"ip":"","username":"u","password":"p"})", "ip不能为空"},
      {R"({"ip":"10.0.0.1","username":"","password":"p"})", "用户名不能为空"},
      {R"({"ip":"10.0.0.1","username":"u","password":""})", "密码不能为空"},
      {R"({"ip":"10.0.0.1","username":"u","password":"******"})", "密码不能为空"},
      {R"({"ip":"192.168.1.010","username":"u","password":"p"})", "ip格式不正确"},
      {R"({"ip":"127.0.0.1","username":"u","password":"p"})", "ip已存在"},
  };
  for (const auto& c : cases) EXPECT_EQ(Post("/remote_access/add", c.request).body, ListFail(c.error)) << c.request;

  // A failed probe clears "status" and "upload" and leaves "search" as it was.
  const std::string probed = R"({"ip":"127.0.0.1","name":"desk","username":"bob","password":"******","upload":false,"search":true,"status":false})";
  // This list probes first and then selects by "search", so the machine is shown although it could
  // not be reached.
  EXPECT_EQ(Post("/remote_access/listsearch").body, FullSuccess("[" + probed + "]", ""));
  // The failed probe has cleared "upload", which leaves nothing to select.
  EXPECT_EQ(Post("/remote_access/listupload").body, FullSuccess("[]", ""));
  EXPECT_EQ(Post("/remote_access/refresh", R"({"ip":"127.0.0.1"})").body, FullSuccess("[" + probed + "]", ""));
  // Probe results are saved with the next change only.
  EXPECT_EQ(Json::parse(Stored("RemoteAccessSetting"))[0]["status"], true);

  // No machine has this address, so the list stays as it is, yet the request saves it. That is how
  // the probe's "status" of false gets into the store in the next check.
  EXPECT_EQ(Post("/remote_access/del", R"({"ip":"10.1.1.1"})").body, FullSuccess("[" + probed + "]", ""));
  EXPECT_EQ(Json::parse(Stored("RemoteAccessSetting"))[0]["status"], false);
  EXPECT_EQ(Post("/remote_access/del", R"({"ip":"127.0.0.1"})").body, FullSuccess("[]", ""));
  // Removing the last machine stores an empty list and keeps the key.
  EXPECT_EQ(Stored("RemoteAccessSetting"), "[]");
  EXPECT_NE(Logs().find("req:"), std::string::npos);  // the requests were logged, without the secret
  EXPECT_EQ(Logs().find(secret), std::string::npos);
}

TEST_F(RemoteAccessRoutesTest, TheStoredSetupShowsItsCopiesOfTheListsMasked) {
  // The setup holds its own copies of the two lists and of the cloud values, each with a different
  // password, so masking the separate keys alone would not be enough.
  const std::string stored =
      R"({"include_folders":["/srv"],"remote_permit_list":[{"username":"bob","folder_scope":"/srv/a","password":"pw-1"}],)"
      R"("remote_access_list":[{"ip":"10.0.0.2","username":"u","password":"pw-2"}],"feishu_base_info":{"app_secret":"pw-3"}})";
  // Written straight to the store, without the checks of "/set_setup_config".
  table_->SetConfig("DocfolderSetting", stored);
  // No "config_value" is sent: the key exists, so no default is needed.
  const Json shown = Json::parse(Post("/get_config", R"({"config_name":"DocfolderSetting"})").body)["data"];
  const Json value = Json::parse(shown["config_value"].get<std::string>());
  EXPECT_EQ(value["remote_permit_list"][0]["password"], "******");
  EXPECT_EQ(value["remote_access_list"][0]["password"], "******");
  EXPECT_EQ(value["feishu_base_info"]["app_secret"], "******");
  // Members without a secret pass through the masking unchanged.
  EXPECT_EQ(value["include_folders"], Json({"/srv"}));

  // Saved back as shown, the secrets stay.
  Post("/set_config", Json{{"config_name", "DocfolderSetting"}, {"config_value", shown["config_value"]}}.dump());
  // Each mask is replaced by the secret at its own place in the stored setup. Both sides are
  // parsed, so a difference in spacing does not count.
  EXPECT_EQ(Json::parse(Stored("DocfolderSetting")), Json::parse(stored));
}

}  // namespace
}  // namespace quorvel::server::local
