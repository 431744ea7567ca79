// scoutd end to end for file operations: it indexes a small tree, then the user interface's
// WebSocket streams copy, move and delete files and a folder; the frames are exact, and the disk
// and the index searched afterwards agree. Streams from foreign or "null" origins do nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/scoutd_home.h"
#include "e2e/scoutd_process.h"
#include "platform/process.h"
#include "server/local/http_client.h"
#include "server/local/ws_client.h"
#include "support/scratch_dir.h"

namespace quorvel {
namespace {

namespace stdfs = std::filesystem;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;
using server::local::testing::Post;
using server::local::testing::BatchFrame;
using server::local::testing::RunStream;
using server::local::testing::StreamOutcome;

// QUORVEL_DIST has to be a macro that expands to a string literal, because adjacent literals are
// joined here at compile time.
const std::string kDistBin = QUORVEL_DIST "/bin";
// Kept as JSON text, not as a list, because Found splices it unchanged into its request body.
const std::string kNine = R"(["commondoc","otherdoc","audio","video","archive","folder","image","execute","others"])";

// dump() quotes and escapes the path, so the result can be spliced into a larger JSON message as
// one array element.
std::string Item(const std::string& cati, const std::string& id) {
  return nlohmann::json{{"file_cati", cati}, {"id", id}}.dump();
}

class FileOpsEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::IgnoreSigpipe();
    // A fatal assertion inside a helper returns from that helper alone; the macro makes SetUp stop
    // as well, so no test body runs on a half-built home.
    ASSERT_NO_FATAL_FAILURE(quorvel::testing::MakeScoutdHome(dir_.path(), SCOUTD_PROGRAM, kDistBin));
    for (const char* f : {"docs/alpha.txt", "docs/beta.txt", "docs/box/gamma.txt"}) {
      stdfs::create_directories(stdfs::path(Tree(f)).parent_path());
      // The text is built from the file's relative path, so a test can tell which file arrived at
      // a new place: docs/alpha.txt holds "bytes of docs/alpha.txt".
      WriteText(Tree(f), std::string("bytes of ") + f);
    }
    const nlohmann::json setup = {{"include_folders", {tree_}},
                                  {"include_name_types", {"txt"}},
                                  {"include_content_types", nlohmann::json::array()},
                                  {"include_folder", true}};
    // The setup goes in before scoutd starts and the first run comes after, so each test begins
    // with the tree already indexed.
    ASSERT_NO_FATAL_FAILURE(quorvel::testing::StoreSetup(dir_.path(), setup.dump()));
    ASSERT_NO_FATAL_FAILURE(scoutd_.Start());
    ASSERT_NO_FATAL_FAILURE(scoutd_.FirstRun());
    port_ = scoutd_.port();
  }

  std::string Tree(const std::string& path) const { return tree_ + "/" + path; }

  // The ids that a search by name finds, over all nine categories.
  std::vector<std::string> Found(const std::string& name) {
    // The name is spliced in unescaped, so callers must pass one without quotes or backslashes. A
    // reply that is not JSON throws and fails the test.
    const auto reply = nlohmann::json::parse(Post(port_, "/search", R"({"file_name":")" + name + R"(","file_cati":)" + kNine + "}").body);
    std::vector<std::string> ids;
    for (const auto& row : reply["data"]) ids.push_back(row["id"]);
    return ids;
  }

  // An origin left out is nullopt, which differs from the text "null" that the second test sends.
  StreamOutcome Stream(const std::string& path, const std::string& message,
                       std::optional<std::string> origin = std::nullopt) {
    return RunStream(port_, {path, message, std::move(origin), false});
  }

  // Declared first because tree_ and scoutd_ are initialised from it; members are destroyed in
  // reverse, so scoutd_ goes before the folder it works in.
  ScratchDir dir_;
  std::string tree_ = dir_ / "tree";
  quorvel::testing::ScoutdProcess scoutd_{dir_.path()};
  int port_ = 0;
};

TEST_F(FileOpsEndToEndTest, BatchesCopyMoveAndDeleteWithTheIndexInStep) {
  // Fixes the starting point: without it, the search after the move could not show that the row
  // changed place.
  ASSERT_EQ(Found("gamma"), std::vector<std::string>{Tree("docs/box/gamma.txt")});

  // Copy two files, one of them onto a file already there.
  stdfs::create_directories(Tree("copies"));
  // The text differs from that of docs/beta.txt, so reading it back tells a kept file from an
  // overwritten one.
  WriteText(Tree("copies/beta.txt"), "older");
  const StreamOutcome copied =
      Stream("/copy_file_batch", R"({"source_files":[)" + Item("commondoc", Tree("docs/alpha.txt")) + "," +
                                     Item("commondoc", Tree("docs/beta.txt")) + R"(],"to_folder":")" + Tree("copies") +
                                     R"(","force":false})");
  const std::string fail = R"([{"id":")" + Tree("docs/beta.txt") + R"(","cause":"目标文件已经存在"}])";
  // Each item yields a progress frame, even one that fails: alpha brings 45 with no failures, beta
  // brings 95 with the failure list, and the closing frame repeats both.
  EXPECT_EQ(copied.frames, (std::vector<std::string>{BatchFrame("progress", 45), BatchFrame("progress", 95, fail),
                                                     BatchFrame("complete", 95, fail)}));
  EXPECT_EQ(ReadText(Tree("copies/alpha.txt")), "bytes of docs/alpha.txt");
  EXPECT_EQ(ReadText(Tree("copies/beta.txt")), "older");

  // Move a folder that holds a file: the tree moves, and its file is found at its new place.
  const StreamOutcome moved = Stream("/cut_file_batch", R"({"source_files":[)" + Item("folder", Tree("docs/box")) +
                                                            R"(],"to_folder":")" + Tree("moved") + R"("})");
  EXPECT_EQ(moved.frames, (std::vector<std::string>{BatchFrame("progress", 95), BatchFrame("complete", 95)}));
  // Unlike "copies", the folder "moved" was not made beforehand, so the move has to create it.
  EXPECT_EQ(ReadText(Tree("moved/box/gamma.txt")), "bytes of docs/box/gamma.txt");
  EXPECT_FALSE(stdfs::exists(Tree("docs/box")));
  // Comparing with a one-element list also proves that the row for the old place is gone.
  EXPECT_EQ(Found("gamma"), std::vector<std::string>{Tree("moved/box/gamma.txt")});
  EXPECT_EQ(Found("box"), std::vector<std::string>{Tree("moved/box")});

  // Delete a file and the moved folder, which is not empty.
  const StreamOutcome deleted = Stream("/delete_file_batch", R"({"ids":[)" + Item("commondoc", Tree("docs/alpha.txt")) +
                                                                 "," + Item("folder", Tree("moved/box")) + "]}");
  // Two items and the closing frame make three. This must be an ASSERT, since back() on an empty
  // vector is undefined.
  ASSERT_EQ(deleted.frames.size(), 3u);
  const auto last = nlohmann::json::parse(deleted.frames.back());
  EXPECT_EQ(last["data"]["percent"], 95);
  ASSERT_EQ(last["data"]["fail_ids"].size(), 1u);
  // The folder still holds gamma.txt, so its delete is reported as failed while the file before it
  // in the batch is deleted.
  EXPECT_EQ(last["data"]["fail_ids"][0]["id"], Tree("moved/box"));
  EXPECT_FALSE(stdfs::exists(Tree("docs/alpha.txt")));
  // copies/alpha.txt is still on disk, so an empty result also means that the copy had no row of
  // its own.
  EXPECT_TRUE(Found("alpha").empty());
  EXPECT_EQ(Found("box"), std::vector<std::string>{Tree("moved/box")});
}

TEST_F(FileOpsEndToEndTest, StreamsFromForeignPagesDoNothing) {
  // Browsers send the literal text "null" for pages with an opaque origin, such as sandboxed
  // frames.
  for (const std::string origin : {std::string("http://evil.example"), std::string("null")}) {
    const StreamOutcome refused =
        Stream("/delete_file_batch", R"({"ids":[)" + Item("commondoc", Tree("docs/alpha.txt")) + "]}", origin);
    // The refusal comes as a plain HTTP status in place of the 101 that opens a WebSocket.
    EXPECT_EQ(refused.status, 403) << origin;
  }
  EXPECT_TRUE(stdfs::exists(Tree("docs/alpha.txt")));
  // The control case: scoutd's own address and port are accepted. With no ids there is no progress
  // frame, just a closing one at 0.
  const StreamOutcome own = Stream("/delete_file_batch", R"({"ids":[]})", "http://127.0.0.1:" + std::to_string(port_));
  EXPECT_EQ(own.status, 101);
  EXPECT_EQ(own.frames, std::vector<std::string>{BatchFrame("complete", 0)});
}

}  // namespace
}  // namespace quorvel
