/*
 * Follows the setup from JSON text in the table to the structure in memory and back. A load
 * decodes the stored text and normalises it, filling in defaults and the list of file types; a
 * save stamps the time, stores the encoded text and tells the observers. The fixture's Restart
 * stands for a new start of the service, and most comparisons are made on encoded text, which
 * covers the whole setup at once. The last tests run saves and reads on several threads.
 */
#include "service/config/setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/config/config_fixture.h"
#include "service/config/keys.h"
#include "service/config/setup_load.h"

namespace quorvel::config {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::ConfigStoreTest;
using json = nlohmann::json;

// Used both for the default lists and for the flagged entries of TypeInfos, and compared with its
// order, so the order here must follow the built-in type list.
const std::vector<std::string> kFifteen = {"doc", "docx", "ppt",  "pptx", "xls", "xlsx", "pdf", "wps",
                                           "csv", "txt",  "md",   "epub", "azw", "azw3", "mobi"};

// Compared exactly, so a new member of the setup needs its key here at the position where it is
// encoded.
const std::vector<std::string> kKeysInOrder = {
    "include_folders", "default_folders", "exclude_folders", "include_content_types", "include_name_types",
    "include_folder", "append_types", "append_types_name", "type_infos", "min_key", "start_key", "auto_index",
    "index_error_file", "keep_nonexist_file", "auto_update", "default_page", "limit_size", "abstract_size",
    "auto_start", "remote_server_status", "remote_server_verify_code", "remote_server_ip_list",
    "feishu_base_info", "remote_permit_list", "remote_access_list", "remote_access_permit_ip_limit",
    "p2p_status", "p2p_verify_code", "p2p_id", "p2p_access_permit_list", "p2p_access_list", "index_type",
    "customize_full_index", "customize_increment_index_folder", "customize_increment_index_type",
    "customize_increment_index_interval", "customize_manual_index_folder", "customize_manual_index_type",
    "last_modify_time"};

// Takes ordered_json because the plain json type sorts its keys, which would hide the order in the
// text.
std::vector<std::string> KeysOf(const nlohmann::ordered_json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Every member set to something other than its empty value, already in loaded form.
SetupConfig FullSetup() {
  SetupConfig s;
  s.IncludeFolders = {"/home/u/docs", "/data"};
  s.DefaultFolders = {"/home/u/Desktop"};
  s.ExcludeFolders = {"/home/u/docs/tmp"};
  s.IncludeContentTypes = {"doc", "txt"};
  s.IncludeNameTypes = {"doc", "txt", "abc"};
  s.IncludeFolder = true;
  s.AppendTypes = {{"others", {"abc"}}};
  // The value is optional: when absent, this key is encoded as null.
  s.AppendTypesName.value = {{{"abc", "ABC file"}}};
  s.MinKey = "min";
  s.StartKey = "start";
  s.AutoIndex = 6;
  s.IndexErrorFile = true;
  s.KeepNonExistFile = true;
  s.AutoUpdate = true;
  s.DefaultPage = "search";
  s.LimitSize = 500;
  s.AbstractSize = 300;
  s.AutoStart = true;
  s.RemoteServerStatus = true;
  s.RemoteServerVerifyCode = "rsv";
  s.RemoteServerIPList = {"192.168.1.2"};
  s.FeiShuBaseInfo = {"app", "secret", "/home/u/feishu", true};
  // These records are filled by position, so the values must follow the member order; two swapped
  // flags would still compile.
  s.RemoteAccessPermitList = {{"Ann", "ann", "pw", "/home/u/docs", true, true, false, true}};
  s.RemoteAccessList = {{"192.168.1.9", "pc", "bob", "pw2", true, false, true}};
  s.RemoteAccessPermitIpLimit = true;
  s.P2pStatus = true;
  s.P2pVerifyCode = "a1B2c3";
  s.P2pId = "machine-1";
  s.P2pAccessPermitList = {{"all", "everyone", {"/home/u/docs"}, true}};
  s.P2pRemoteAccessList = {{"machine-2", "laptop", "x9y8z7", true}};
  s.IndexType = "customize";
  // Seven rows of three texts, the same shape that an empty setup is given on load.
  s.CustomizeFullIndex = {{"0 3 * * *", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""},
                          {"", "", ""},          {"", "", ""}, {"", "", "30 22 * * *"}};
  s.CustomizeIncrementIndexFolder = {"/home/u/docs"};
  s.CustomizeIncrementIndexType = {"docx"};
  s.CustomizeIncrementIndexInterval = 15;
  s.CustomizeManualIndexFolder = {"/data"};
  s.CustomizeManualIndexType = {"pdf"};
  // Builds TypeInfos and settles the other derived members. A load normalises too, so without this
  // step the saved setup would differ from the reloaded one.
  NormaliseSetup(s);
  return s;
}

class SetupTest : public ConfigStoreTest {
 protected:
  std::string StoredSetup() {
    auto rows = Rows("DocfolderSetting");
    // A fatal assertion cannot be used in a function that returns a value, so a missing row gives
    // an empty string here instead of reading rows[0].
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? std::string() : rows[0].ConfigValue;
  }
  // Writes the row without going through setup_, so LoadTest calls it before its first GetSetup.
  void StoreSetupJson(const std::string& text) { SetConfig(kDocfolderSetting, text); }
};

TEST_F(SetupTest, FirstStartStoresAnEmptySetupAndLoadsItWithItsDefaults) {
  SetupConfig s = GetSetup();

  const json stored = json::parse(StoredSetup());
  // Only the empty form is stored. The defaults checked below exist in the returned setup alone,
  // which is why last_modify_time is 0 in the row and 1 in memory.
  EXPECT_EQ(stored, json::parse(EmptySetupJson()));
  EXPECT_TRUE(stored["include_folders"].is_array());
  EXPECT_TRUE(stored["append_types_name"].is_null());
  EXPECT_EQ(stored["last_modify_time"], 0);

  EXPECT_TRUE(s.IncludeFolder);
  EXPECT_EQ(s.IncludeNameTypes, kFifteen);
  EXPECT_EQ(s.IncludeContentTypes, kFifteen);
  EXPECT_EQ(s.IndexType, "auto");
  EXPECT_EQ(s.LimitSize, 100);
  EXPECT_EQ(s.AbstractSize, 100);
  EXPECT_EQ(s.CustomizeFullIndex, std::vector<TextList>(7, TextList{"", "", ""}));
  EXPECT_EQ(s.LastModifyTime, 1);

  ASSERT_EQ(s.TypeInfos.size(), 299u);
  std::vector<std::string> content, name;
  // Collects the flagged types in list order, so the comparison also shows that no other type of
  // the 299 is flagged.
  for (const auto& t : s.TypeInfos) {
    if (t.ContentIndex) content.push_back(t.Ext);
    if (t.NameIndex) name.push_back(t.Ext);
  }
  EXPECT_EQ(content, kFifteen);
  EXPECT_EQ(name, kFifteen);
}

TEST_F(SetupTest, EncodesEveryKeyInOrderAndNeverNull) {
  const auto j = nlohmann::ordered_json::parse(EncodeSetup(FullSetup()));
  EXPECT_EQ(KeysOf(j), kKeysInOrder);
  // type_infos has an entry to look at because FullSetup normalised the setup.
  EXPECT_THAT(KeysOf(j["type_infos"][0]), ElementsAre("cati", "source", "ext", "desc", "enContentIndex",
                                                      "enNameIndex", "contentIndex", "nameIndex"));
  EXPECT_THAT(KeysOf(j["feishu_base_info"]),
              ElementsAre("app_id", "app_secret", "feishu_local_folder", "feishu_login_status"));
  EXPECT_THAT(KeysOf(j["remote_permit_list"][0]), ElementsAre("name", "username", "password", "folder_scope",
                                                              "search", "preview", "download", "upload"));
  EXPECT_THAT(KeysOf(j["remote_access_list"][0]),
              ElementsAre("ip", "name", "username", "password", "upload", "search", "status"));
  EXPECT_THAT(KeysOf(j["p2p_access_permit_list"][0]), ElementsAre("machine_id", "name", "folder_scope", "download"));
  EXPECT_THAT(KeysOf(j["p2p_access_list"][0]), ElementsAre("machine_id", "name", "verify_code", "status"));

  const auto empty = nlohmann::ordered_json::parse(EmptySetupJson());
  for (const auto& key : kKeysInOrder) {
    // The one key that may be null in an empty setup.
    if (key == "append_types_name") continue;
    EXPECT_FALSE(empty[key].is_null()) << key;
  }
}

TEST_F(SetupTest, ASavedSetupIsReloadedWithEveryKey) {
  const SetupConfig saved = FullSetup();
  const auto before = std::chrono::system_clock::now();
  SetSetup(saved);

  SetupConfig current = GetSetup();
  // Both times are in whole seconds, so a save within the same second as before gives an equal
  // value, and "greater" would fail.
  EXPECT_GE(current.LastModifyTime,
            std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count());
  SetupConfig expected = saved;
  // A save replaces the time with its own, so the expected setup takes it over before the texts
  // are compared.
  expected.LastModifyTime = current.LastModifyTime;
  EXPECT_EQ(EncodeSetup(current), EncodeSetup(expected));
  EXPECT_EQ(StoredSetup(), EncodeSetup(expected));

  // A new start: the files opened again and the setup loaded from the table.
  Restart();
  // Also shows that normalising a saved setup again changes nothing.
  EXPECT_EQ(EncodeSetup(GetSetup()), EncodeSetup(expected));
}

TEST_F(SetupTest, GetSetupHandsOutACopy) {
  SetSetup(FullSetup());
  SetupConfig copy = GetSetup();
  copy.IncludeFolders.push_back("/elsewhere");
  // The three edits reach a list, a record inside a list and a list inside such a record, so a
  // copy sharing data at one of these depths would be noticed.
  copy.TypeInfos[0].NameIndex = !copy.TypeInfos[0].NameIndex;
  copy.P2pAccessPermitList[0].FolderScope.clear();
  EXPECT_EQ(EncodeSetup(GetSetup()), StoredSetup());
}

TEST_F(SetupTest, NamesThatAreNotUtf8AreStoredWithReplacementCharacters) {
  SetupConfig s = FullSetup();
  // A lone e9 byte is not valid UTF-8, which JSON text has to be. The save must not throw but
  // write U+FFFD, the bytes ef bf bd, in its place.
  s.IncludeFolders = {"/home/u/caf\xe9"};
  ASSERT_NO_THROW(SetSetup(s));
  // Loads from the table, since the point is what was stored and not what memory holds.
  EXPECT_EQ(LoadSetup().IncludeFolders, TextList{"/home/u/caf\xef\xbf\xbd"});
}

struct LoadCase {
  const char* name;
  const char* stored;  // members over an empty setup
  // Called with the loaded setup. A fatal assertion inside ends only this function, which is the
  // last step of the test.
  void (*check)(const SetupConfig&);
};

class LoadTest : public SetupTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, NormalisesTheStoredSetup) {
  StoreSetupJson(GetParam().stored);
  GetParam().check(GetSetup());
}

// The category is needed as well, since an extension such as "cmd" is listed in two. The pointer
// leads into s.TypeInfos and is valid only while that list lives unchanged; null means no such
// entry.
const datastore::TypeInfo* FindType(const SetupConfig& s, const std::string& cati, const std::string& ext) {
  for (const auto& t : s.TypeInfos)
    if (t.Cati == cati && t.Ext == ext) return &t;
  return nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadTest,
    ::testing::Values(
        LoadCase{"sizes_kept", R"({"limit_size":1000,"abstract_size":200})",
                 [](const SetupConfig& s) {
                   EXPECT_EQ(s.LimitSize, 1000);
                   EXPECT_EQ(s.AbstractSize, 200);
                 }},
        LoadCase{"sizes_out_of_set", R"({"limit_size":200,"abstract_size":500})",
                 [](const SetupConfig& s) {
                   // The two sizes have different permitted values: 200 is kept as abstract_size
                   // above but falls back to 100 as limit_size.
                   EXPECT_EQ(s.LimitSize, 100);
                   EXPECT_EQ(s.AbstractSize, 100);
                 }},
        LoadCase{"content_types_replaced_when_no_name_types", R"({"include_content_types":["rtf"]})",
                 [](const SetupConfig& s) {
                   // Without name types the setup counts as not yet chosen, so both lists get the
                   // defaults and the stored "rtf" is lost.
                   EXPECT_EQ(s.IncludeContentTypes, kFifteen);
                   EXPECT_TRUE(s.IncludeFolder);
                 }},
        LoadCase{"name_types_kept", R"({"include_name_types":["txt"],"include_content_types":[]})",
                 [](const SetupConfig& s) {
                   EXPECT_EQ(s.IncludeNameTypes, TextList{"txt"});
                   // Once name types are present, an empty content list is kept as a choice and
                   // not filled with defaults.
                   EXPECT_TRUE(s.IncludeContentTypes.empty());
                   EXPECT_FALSE(s.IncludeFolder);
                 }},
        LoadCase{"added_types_first_with_their_descriptions",
                 R"({"append_types":{"others":["abc"],"image":["xyz"]},"append_types_name":{"abc":"ABC file"},
                     "include_name_types":["abc","txt"],"include_content_types":["abc","txt"]})",
                 [](const SetupConfig& s) {
                   // The 299 built-in types plus the two added ones.
                   ASSERT_EQ(s.TypeInfos.size(), 301u);
                   std::vector<std::string> first = {s.TypeInfos[0].Ext, s.TypeInfos[1].Ext};
                   // The added types come before the built-in ones, but the test leaves their
                   // order among themselves open.
                   EXPECT_THAT(first, ::testing::UnorderedElementsAre("abc", "xyz"));
                   const auto* abc = FindType(s, "others", "abc");
                   ASSERT_NE(abc, nullptr);
                   EXPECT_EQ(abc->Source, "append");
                   EXPECT_EQ(abc->Desc, "ABC file");
                   // The En flags say what may be indexed and the other two what is: "abc" is in
                   // both included lists, yet its text stays out because EnContentIndex is false.
                   EXPECT_FALSE(abc->EnContentIndex);
                   EXPECT_TRUE(abc->EnNameIndex);
                   EXPECT_FALSE(abc->ContentIndex);  // added types never have their text indexed
                   EXPECT_TRUE(abc->NameIndex);
                   // A type without an entry in append_types_name gets an empty description.
                   EXPECT_EQ(FindType(s, "image", "xyz")->Desc, "");
                   EXPECT_EQ(s.TypeInfos[2].Cati, "commondoc");
                   EXPECT_EQ(s.TypeInfos[2].Ext, "doc");
                 }},
        LoadCase{"both_rows_of_an_extension_flagged_alike",
                 R"({"include_name_types":["cmd"],"include_content_types":["cmd"]})",
                 [](const SetupConfig& s) {
                   // The setup lists extensions without a category, so "cmd" selects its entry in
                   // both categories by name.
                   EXPECT_TRUE(FindType(s, "otherdoc", "cmd")->NameIndex);
                   EXPECT_TRUE(FindType(s, "execute", "cmd")->NameIndex);
                   EXPECT_TRUE(FindType(s, "otherdoc", "cmd")->ContentIndex);
                   EXPECT_FALSE(FindType(s, "execute", "cmd")->ContentIndex);  // no text to index there
                 }},
        LoadCase{"types_match_exactly", R"({"include_name_types":["DOC","xmind"]})",
                 [](const SetupConfig& s) {
                   // Case is not folded, so "DOC" does not select the type "doc".
                   for (const auto& t : s.TypeInfos) EXPECT_FALSE(t.NameIndex) << t.Ext;
                 }},
        LoadCase{"schedules_and_index_type_kept",
                 R"({"index_type":"customize","customize_full_index":[["0 1 * * *"]]})",
                 [](const SetupConfig& s) {
                   EXPECT_EQ(s.IndexType, "customize");
                   // A schedule list that is not empty stays as stored: one row with one text is
                   // not padded to seven rows of three.
                   EXPECT_EQ(s.CustomizeFullIndex, std::vector<TextList>{{"0 1 * * *"}});
                 }},
        LoadCase{"stored_text_not_json", "{not json",
                 [](const SetupConfig& s) {
                   // Unreadable text loads like an empty setup, with the defaults filled in, and
                   // is not an error.
                   EXPECT_EQ(s.IncludeNameTypes, kFifteen);
                   EXPECT_EQ(s.TypeInfos.size(), 299u);
                   EXPECT_EQ(s.CustomizeFullIndex.size(), 7u);
                 }}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// Decoding alone is tested here, without the normalising of a load, so members that are missing or
// of the wrong type keep their empty values and get no defaults.
TEST(DecodeSetup, TakesEachWellTypedMemberAndIgnoresTheRest) {
  const SetupConfig s = DecodeSetup(R"({
      "include_folders": "/not/a/list",
      "exclude_folders": ["/x"],
      "include_folder": 1,
      "index_error_file": true,
      "limit_size": "500",
      "abstract_size": 200,
      "min_key": "k",
      "append_types": {"others": "abc"},
      "append_types_name": ["abc"],
      "feishu_base_info": {"app_id": "id", "feishu_login_status": "yes"},
      "remote_permit_list": [{"name": "n", "search": "yes", "upload": true}],
      "customize_full_index": [["a", 1]],
      "unknown_member": {"deep": [1, 2]},
      "last_modify_time": 1700000000
  })");
  EXPECT_TRUE(s.IncludeFolders.empty());
  EXPECT_EQ(s.ExcludeFolders, TextList{"/x"});
  // The number 1 is not taken as true.
  EXPECT_FALSE(s.IncludeFolder);
  EXPECT_TRUE(s.IndexErrorFile);
  // The text "500" is not converted, and the result is 0 because the fallback to 100 belongs to
  // normalising.
  EXPECT_EQ(s.LimitSize, 0);
  EXPECT_EQ(s.AbstractSize, 200);
  EXPECT_EQ(s.MinKey, "k");
  // One value that is not a list makes the whole map be ignored.
  EXPECT_TRUE(s.AppendTypes.empty());
  EXPECT_FALSE(s.AppendTypesName.value.has_value());
  EXPECT_EQ(s.FeiShuBaseInfo.AppId, "id");
  // Inside a record the same rule applies member by member: the text "yes" is ignored while app_id
  // next to it is kept.
  EXPECT_FALSE(s.FeiShuBaseInfo.FeiLoginStatus);
  ASSERT_EQ(s.RemoteAccessPermitList.size(), 1u);
  EXPECT_EQ(s.RemoteAccessPermitList[0].Name, "n");
  EXPECT_FALSE(s.RemoteAccessPermitList[0].Search);
  EXPECT_TRUE(s.RemoteAccessPermitList[0].Upload);
  // The number in the row makes the whole list be dropped; it does not leave [["a"]].
  EXPECT_TRUE(s.CustomizeFullIndex.empty());
  EXPECT_EQ(s.LastModifyTime, 1700000000);

  // The last text breaks off after a readable folder, and even that folder is not taken: text that
  // does not parse as an object gives an empty setup.
  for (const char* not_a_record : {"", "[]", "null", "\"text\"", "{\"include_folders\": [\"/a\""}) {
    const SetupConfig empty = DecodeSetup(not_a_record);
    EXPECT_EQ(EncodeSetup(empty), EmptySetupJson()) << not_a_record;
  }
}

TEST_F(SetupTest, ConcurrentSavesLeaveTheTableEqualToMemory) {
  SetupConfig a = FullSetup();
  SetupConfig b = FullSetup();
  a.MinKey = "from a";
  b.MinKey = "from b";
  // Either save may win a round. If storing the row and replacing the setup in memory were not one
  // step, the table could end with one save and memory with the other; repeated rounds give that a
  // chance to show.
  for (int round = 0; round < 40; ++round) {
    {
      // Both threads are joined at the end of the block, so the comparison sees two finished
      // saves.
      std::jthread ta([&] { SetSetup(a); });
      std::jthread tb([&] { SetSetup(b); });
    }
    ASSERT_EQ(DecodeSetup(StoredSetup()).MinKey, GetSetup().MinKey) << "round " << round;
  }
}

TEST_F(SetupTest, ObserversAreToldInTheOrderAddedAndWaitedOnWhenFull) {
  // Each queue has room for one value and holds one, so the save must wait on each in turn.
  BoundedQueue<int> first(1), second(1), third(1);
  for (auto* q : {&first, &second, &third}) {
    // The 0 fills the queue and can be told apart from the 1 that a save sends.
    q->Send(0);
    setup_->AddConfigObserver(*q);
  }
  SetupConfig s = FullSetup();
  s.MinKey = "new";
  // The save blocks on the full queues, so it needs its own thread while this one empties them.
  auto saving = std::async(std::launch::async, [&] { SetSetup(s); });
  // On a failure below, empty the queues until the save is through, so the test ends.
  struct Drain {
    // The destructor of a future from std::async waits for its task. This object is declared after
    // saving and so destroyed first, which lets it free a blocked save before that wait begins.
    std::future<void>& saving;
    std::vector<BoundedQueue<int>*> queues;
    ~Drain() {
      while (saving.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        for (auto* q : queues) q->TryRecv();
    }
  } drain{saving, {&first, &second, &third}};

  constexpr auto kDeadline = std::chrono::seconds(30);  // only to fail instead of hanging
  for (auto* q : {&first, &second, &third}) {
    // Taking the 0 makes the room that the save is waiting for; only then can its 1 arrive.
    EXPECT_EQ(q->Recv(), 0);
    // Waits with a limit, because a plain Recv would never return if this observer were not told.
    auto told = q->RecvFor(kDeadline);
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(*told, 1);
    // After the third queue no observer is left to hold up the save, so there is no waiting phase
    // to read in.
    if (q != &third) {
      // While the save waits on the next queue, the new setup is current and not locked.
      auto read = std::async(std::launch::async, [this] { return GetSetup().MinKey; });
      // A read that had to wait for the save's lock would not be ready in time, as the save cannot
      // go on until the next queue is emptied.
      ASSERT_EQ(read.wait_for(kDeadline), std::future_status::ready);
      EXPECT_EQ(read.get(), "new");
    }
  }
  ASSERT_EQ(saving.wait_for(kDeadline), std::future_status::ready);
  // Empty queues show that the save told each observer once and no more.
  for (auto* q : {&first, &second, &third}) EXPECT_EQ(q->Size(), 0u);
}

}  // namespace
}  // namespace quorvel::config
