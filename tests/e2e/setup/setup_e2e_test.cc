// scoutd end to end: the setup saved, refused and read through the local API, and full runs
// that follow it: rows of excluded folders and of files deleted from disk disappear from
// "/search" after the next full run, unless the setup keeps the rows of missing files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "e2e/scoutd_home.h"
#include "e2e/scoutd_process.h"
#include "server/local/http_client.h"
#include "support/eventually.h"
#include "support/scratch_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using quorvel::testing::Eventually;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;
using server::local::testing::Post;

const std::string kDistBin = QUORVEL_DIST "/bin";

class SetupEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(quorvel::testing::MakeScoutdHome(dir_.path(), SCOUTD_PROGRAM, kDistBin));
    for (const char* f : {"docs/a.txt", "docs/b.txt", "private/c.txt", "music/song.mp3"}) {
      fs::create_directories(fs::path(Tree(f)).parent_path());
      WriteText(Tree(f), f);
    }
    ASSERT_NO_FATAL_FAILURE(scoutd_.Start());
    port_ = scoutd_.port();
  }

  // Names of txt and mp3 files only, no text: the runs need no extraction service.
  Json Setup(bool keep_nonexist_file, Json exclude = Json::array()) const {
    auto type = [](const char* cati, const char* ext) {
      return Json{{"cati", cati}, {"source", "default"}, {"ext", ext}, {"nameIndex", true}, {"contentIndex", false}};
    };
    return {{"include_folders", {tree_}},
            {"exclude_folders", exclude},
            {"type_infos", {type("commondoc", "txt"), type("audio", "mp3")}},
            {"include_folder", false},
            {"keep_nonexist_file", keep_nonexist_file},
            {"index_type", "auto"},
            {"auto_index", 0}};
  }

  Json Call(const std::string& route, const std::string& body = "") const {
    const auto reply = Post(port_, route, body);
    EXPECT_EQ(reply.status, 200) << route;
    return Json::parse(reply.body, nullptr, false);
  }

  // Saves the setup; "need_restart" of the reply.
  bool Save(const Json& setup) const {
    const Json reply = Call("/set_setup_config", setup.dump());
    EXPECT_EQ(reply["meta"]["status"], "success") << reply.dump();
    return reply["data"]["need_restart"].get<bool>();
  }

  // Asks for a full run ("/start_manual_index" with no folders and no types) and waits for its
  // end, which marks the full run done.
  void FullRun() const {
    // The run before may still be finishing (it marks the full run done before it ends).
    Json asked;
    ASSERT_TRUE(Eventually([&] {
      asked = Call("/start_manual_index", "{}");
      return asked["meta"]["message"] != "正在运行其他索引";
    }));
    ASSERT_EQ(asked["meta"]["status"], "success") << asked.dump();
    ASSERT_TRUE(Eventually(
        [&] { return Call("/get_alreadyfullrun_config")["data"]["already_fullrun"] == "1"; }, std::chrono::seconds(120)))
        << scoutd_.Output();
  }

  // The ids "/search" finds among the txt and mp3 files, relative to the tree.
  std::set<std::string> Found() const {
    const Json reply = Call("/search", R"({"file_exts":["txt","mp3"],"file_cati":["commondoc","audio"]})");
    std::set<std::string> ids;
    if (reply["data"].is_array())
      for (const Json& row : reply["data"]) ids.insert(row["id"].get<std::string>().substr(tree_.size() + 1));
    return ids;
  }

  std::string Tree(const std::string& rel) const { return tree_ + "/" + rel; }

  ScratchDir dir_;
  std::string tree_ = dir_ / "tree";
  quorvel::testing::ScoutdProcess scoutd_{dir_.path()};
  int port_ = 0;
};

TEST_F(SetupEndToEndTest, TheSavedSetupIsValidatedStoredAndFollowedByTheNextFullRun) {
  EXPECT_TRUE(Save(Setup(false)));
  const Json shown = Call("/get_setup_config")["data"];
  EXPECT_EQ(shown["include_folders"], Json({tree_}));
  EXPECT_EQ(shown["include_name_types"], Json({"txt", "mp3"}));
  EXPECT_EQ(shown["keep_nonexist_file"], false);

  // Refusals leave the stored setup as it was.
  Json refused = Setup(false);
  refused["customize_manual_index_type"] = {"doc"};
  EXPECT_EQ(Call("/set_setup_config", refused.dump()).dump(),
            R"({"data":{"need_restart":false},"meta":{"code":"","message":"手动索引文件类型doc不在索引范围内","name":"手动索引文件类型doc不在索引范围内","status":"fail","total":""}})");
  EXPECT_EQ(Call("/set_setup_config", "[]")["meta"]["message"], "setup must be a JSON object");
  EXPECT_EQ(Call("/get_setup_config")["data"], shown);

  ASSERT_EQ(Call("/start")["meta"]["status"], "success");
  ASSERT_TRUE(Eventually([&] { return Call("/get_alreadyfullrun_config")["data"]["already_fullrun"] == "1"; },
                         std::chrono::seconds(120)))
      << scoutd_.Output();
  EXPECT_EQ(Found(), (std::set<std::string>{"docs/a.txt", "docs/b.txt", "private/c.txt", "music/song.mp3"}));

  // A file deleted from disk and a folder excluded: both go with the next full run.
  fs::remove(Tree("docs/b.txt"));
  EXPECT_TRUE(Save(Setup(false, {Tree("private")})));
  ASSERT_NO_FATAL_FAILURE(FullRun());
  EXPECT_EQ(Found(), (std::set<std::string>{"docs/a.txt", "music/song.mp3"}));

  // With "keep_nonexist_file" the row of a deleted file stays.
  EXPECT_TRUE(Save(Setup(true, {Tree("private")})));
  fs::remove(Tree("docs/a.txt"));
  ASSERT_NO_FATAL_FAILURE(FullRun());
  EXPECT_EQ(Found(), (std::set<std::string>{"docs/a.txt", "music/song.mp3"}));
}

}  // namespace
}  // namespace quorvel
