// scoutd end to end through its local API: a fresh data folder made like mkstores makes it, a
// setup that points at a generated folder tree, the PortFile, "/start", the index status until
// the run is done, then searches by name, folder and type, and a document that is not indexed.
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/scoutd_home.h"
#include "e2e/scoutd_process.h"
#include "server/local/http_client.h"
#include "support/scratch_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;
using server::local::testing::Post;

const std::string kDistBin = QUORVEL_DIST "/bin";

struct TreeFile {
  const char* path;  // under the tree
  int size;          // all different, so no two files are hashed as possible duplicates
  long modify_time;
};

const TreeFile kTree[] = {
    {"docs/report-2023.docx", 101, 1700000300}, {"docs/notes.txt", 102, 1700000200},
    {"music/song.mp3", 103, 1700000100},        {"photos/holiday.jpg", 104, 1700000500},
    {"photos/archive/old-photo.jpg", 105, 1700000050},
};

// Folders of the tree with the modification times they get once their files are written.
const TreeFile kFolders[] = {{"photos", 0, 1700000400}, {"photos/archive", 0, 1700000060}};

bool SetModifyTime(const std::string& path, long modify_time) {
  const struct utimbuf times {modify_time, modify_time};
  return ::utime(path.c_str(), &times) == 0;
}

// A row of a "/search" reply as the user interface reads it: every key in its order.
std::string Row(const std::string& id, const TreeFile& f, const std::string& cati) {
  return R"({"id":")" + id + R"(","internal_id":0,"FullPath":"","file_name":")" + fs::path(f.path).filename().string() +
         R"(","Ext":"","size":)" + std::to_string(f.size) + R"(,"content":"","CreateTime":0,"modify_time":)" +
         std::to_string(f.modify_time) +
         R"(,"IsFolder":false,"fragment":"","md5":"","duplicate":0,"content_status":4,"tags":"","could_download":false,"could_preview":false,"file_cati":")" +
         cati + R"(","DupRemove":""})";
}

std::string Found(const std::vector<std::string>& rows) {
  std::string data = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) data += (i ? "," : "") + rows[i];
  return R"({"data":)" + data + R"(],"meta":{"status":"success","code":"","total":")" + std::to_string(rows.size()) +
         R"(","name":"success","message":"success"}})";
}

class SearchEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(quorvel::testing::MakeScoutdHome(dir_.path(), SCOUTD_PROGRAM, kDistBin));

    for (const TreeFile& f : kTree) {
      const std::string path = tree_ + "/" + f.path;
      fs::create_directories(fs::path(path).parent_path());
      WriteText(path, std::string(static_cast<std::size_t>(f.size), 'x'));
      ASSERT_TRUE(SetModifyTime(path, f.modify_time));
    }
    for (const TreeFile& f : kFolders) ASSERT_TRUE(SetModifyTime(tree_ + "/" + f.path, f.modify_time));
  }

  // Names and folders only: no type is content-indexed, so the run needs no extraction service.
  void SaveSetup() {
    const nlohmann::json setup = {{"include_folders", {tree_}},
                                  {"include_name_types", {"docx", "txt", "mp3", "jpg"}},
                                  {"include_content_types", nlohmann::json::array()},
                                  {"include_folder", true}};
    ASSERT_NO_FATAL_FAILURE(quorvel::testing::StoreSetup(dir_.path(), setup.dump()));
  }

  std::string PortFile() const { return dir_ / "port"; }
  std::string Tree(const std::string& path) const { return tree_ + "/" + path; }

  ScratchDir dir_;
  std::string tree_ = dir_ / "tree";
  quorvel::testing::ScoutdProcess scoutd_{dir_.path()};
};

TEST_F(SearchEndToEndTest, IndexesTheSetupsFoldersAndFindsFilesByNameFolderAndType) {
  ASSERT_NO_FATAL_FAILURE(SaveSetup());
  ASSERT_NO_FATAL_FAILURE(scoutd_.Start());
  const std::string port_text = ReadText(PortFile());
  ASSERT_EQ(port_text.find_first_not_of("0123456789"), std::string::npos) << "\"" << port_text << "\"";
  const int port = scoutd_.port();

  ASSERT_NO_FATAL_FAILURE(scoutd_.FirstRun());
  const std::string started = R"({"data":{},"meta":{"message":"success","name":"success","status":"success"}})";
  ASSERT_EQ(scoutd_.StartReply(), started);
  EXPECT_EQ(scoutd_.IndexStatus(),
            R"({"data":{"non_index_num":0,"err_index_num":0,"total_index_num":0,"complete_index_num":0,"index_status":"IndexDocDone"},"meta":{"message":"success","name":"success","status":"success"}})");

  const std::string nine = R"(["commondoc","otherdoc","audio","video","archive","folder","image","execute","others"])";
  const struct {
    const char* label;
    std::string body;
    std::string reply;
  } searches[] = {
      {"by name", R"({"file_name":"report","file_cati":)" + nine + "}",
       Found({Row(Tree("docs/report-2023.docx"), kTree[0], "commondoc")})},
      {"by folder", R"({"dirs":[")" + Tree("photos") + R"("],"file_cati":)" + nine + "}",
       Found({Row(Tree("photos"), kFolders[0], "folder"), Row(Tree("photos/archive"), kFolders[1], "folder"),
              Row(Tree("photos/holiday.jpg"), kTree[3], "image"),
              Row(Tree("photos/archive/old-photo.jpg"), kTree[4], "image")})},
      {"by type", R"({"file_exts":["mp3","txt"],"file_cati":)" + nine + "}",
       Found({Row(Tree("docs/notes.txt"), kTree[1], "commondoc"), Row(Tree("music/song.mp3"), kTree[2], "audio")})},
  };
  for (const auto& s : searches) {
    SCOPED_TRACE(s.label);
    const auto reply = Post(port, "/search", s.body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, s.reply);
  }

  const auto content = Post(port, "/current_index_status/commondoc").body;
  EXPECT_EQ(content,
            R"({"data":{"non_index_num":0,"err_index_num":0,"total_index_num":2,"complete_index_num":0,"index_status":"IndexDocDone"},"meta":{"message":"success","name":"success","status":"success"}})");

  // The start-up lines, and one request log line per request, without the query.
  EXPECT_EQ(Post(port, "/disks?token=secret-value").status, 200);
  const std::string out = scoutd_.Output();
  EXPECT_NE(out.find("http start:\n" + port_text + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("| 200 |"), std::string::npos) << out;
  EXPECT_NE(out.find("POST \"/disks\""), std::string::npos) << out;
  EXPECT_EQ(out.find("secret-value"), std::string::npos) << out;

  const auto missing = Post(port, "/document", R"({"file_cati":"commondoc","id":")" + Tree("docs/absent.docx") + R"("})");
  EXPECT_EQ(missing.status, 200);
  EXPECT_EQ(missing.body, R"({"data":{},"meta":{"message":"Document : No search  ","name":"fail","status":"fail"}})");
}

}  // namespace
}  // namespace quorvel
