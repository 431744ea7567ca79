// The file operation routes through real HTTP and WebSocket connections on real stores: exact
// frames, the origin rules of the progress streams, and disk and index in step afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "server/local/controller/api_fixture.h"
#include "server/local/controller/progress.h"
#include "server/local/ws_client.h"
#include "service/messages.h"
#include "support/eventually.h"
#include "support/scratch_dir.h"

namespace quorvel::server::local::testing {
namespace {

namespace stdfs = std::filesystem;
using quorvel::testing::Eventually;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

// Runs the batch streams for copy, cut and delete, and the single-file routes, on real files in a
// scratch folder. AddFile puts each file on disk and in the index under the same path, so a test
// can check frames, disk and rows against each other. Stream sends one JSON request and collects
// the frames of the answer, which run from one per item to a closing "complete". Items that fail
// are listed in the frames and do not stop the items behind them.
constexpr const char* kAllowedOrigin = "app://quorvel";

// One entry of a batch request, which is also the body of /delete_file. The id is the path, and
// dump() escapes it where JSON needs that.
std::string Item(const std::string& id, const std::string& cati = "commondoc") {
  return nlohmann::json{{"file_cati", cati}, {"id", id}}.dump();
}

class FileOpsRouteTest : public LocalApiTest {
 protected:
  void SetUp() override {
    platform::IgnoreSigpipe();
    // Set before the base SetUp, which brings up the server with these options. "null" is listed
    // so that a test can show it is refused even then.
    server_options_.allowed_origins = [] { return std::vector<std::string>{kAllowedOrigin, "null"}; };
    LocalApiTest::SetUp();
  }
  // Returns the absolute path, which is also the id of the new row. The row carries the true size,
  // and missing parent folders are created first.
  std::string AddFile(const std::string& name, const std::string& bytes, const std::string& cati = "commondoc") {
    const std::string path = files_ / name;
    stdfs::create_directories(stdfs::path(path).parent_path());
    WriteText(path, bytes);
    Add(cati, service::testing::Row(path, 100, static_cast<std::int64_t>(bytes.size()), "txt"));
    return path;
  }
  // Asks the index alone. A row can outlive its file or the other way round, so the tests check
  // the disk separately.
  bool HasRow(const std::string& id, const std::string& cati = "commondoc") {
    std::vector<bean::FileInfo> rows;
    Store(cati).CommonSelect("select id from t_file where id = ?", {id}, rows);
    return !rows.empty();
  }
  StreamOutcome Stream(const std::string& path, const std::string& message) {
    return RunStream(server_->Port(), {path, message, std::nullopt, false});
  }

  ScratchDir files_;
};

// The expected values follow (i + 1) * 100 / n in whole numbers, less 5, and not below 0. Item 1
// of 4 gives 50 - 5 = 45, and item 0 of 100 gives 1 - 5, raised to 0. The last item ends at 95,
// and n = 0 must give 0 instead of dividing.
TEST(BatchPercentTest, FollowsTheItemsAndNeverGoesBelowZero) {
  struct Case {
    int i, n, percent;
  };
  for (const Case c : {Case{0, 1, 95}, {0, 4, 20}, {1, 4, 45}, {3, 4, 95}, {0, 20, 0}, {19, 20, 95}, {0, 100, 0},
                       {4, 100, 0}, {5, 100, 1}, {99, 100, 95}, {0, 0, 0}})
    EXPECT_EQ(controller::BatchPercent(c.i, c.n), c.percent) << c.i << " of " << c.n;
}

// The target already holds an a.txt and force is false, so the first item fails and the old file
// must keep its bytes.
TEST_F(FileOpsRouteTest, CopyBatchReportsEachItemAndCopiesTheRest) {
  const std::string a = AddFile("src/a.txt", "a bytes");
  const std::string b = AddFile("src/b.txt", "b bytes");
  stdfs::create_directories(files_ / "out");
  WriteText(files_ / "out/a.txt", "already there");
  const std::string request = R"({"source_files":[)" + Item(a) + "," + Item(b) + R"(],"to_folder":")" +
                              (files_ / "out") + R"(","force":false})";
  const StreamOutcome got = Stream("/copy_file_batch", request);
  ASSERT_EQ(got.status, 101);
  // The frames are compared as text. The failure appears from the frame of its own item on and is
  // repeated in each later one, and a failed item still advances the percent.
  const std::string fail = R"([{"id":")" + a + R"(","cause":")" + service::msg::kTargetExists + R"("}])";
  EXPECT_EQ(got.frames, (std::vector<std::string>{BatchFrame("progress", 45, fail), BatchFrame("progress", 95, fail),
                                                  BatchFrame("complete", 95, fail)}));
  EXPECT_EQ(ReadText(files_ / "out/a.txt"), "already there");
  EXPECT_EQ(ReadText(files_ / "out/b.txt"), "b bytes");
  // A copy leaves its source in place, unlike a cut.
  EXPECT_EQ(ReadText(b), "b bytes");
}

// The request names the folder but not the file inside it, yet the row of inner.txt has to move
// along, or the index would point at a path that is gone. The folder "dest" does not exist
// beforehand and is created by the move.
TEST_F(FileOpsRouteTest, CutBatchMovesFilesAndFoldersWithTheirRows) {
  const std::string a = AddFile("src/a.txt", "a bytes");
  AddFile("src/box/inner.txt", "inner");
  Add("folder", service::testing::Row(files_ / "src/box", 100, 0, ""));
  const std::string request = R"({"source_files":[)" + Item(a) + "," + Item(files_ / "src/box", "folder") +
                              R"(],"to_folder":")" + (files_ / "dest") + R"("})";
  const StreamOutcome got = Stream("/cut_file_batch", request);
  EXPECT_EQ(got.frames,
            (std::vector<std::string>{BatchFrame("progress", 45), BatchFrame("progress", 95), BatchFrame("complete", 95)}));
  EXPECT_EQ(ReadText(files_ / "dest/a.txt"), "a bytes");
  EXPECT_EQ(ReadText(files_ / "dest/box/inner.txt"), "inner");
  EXPECT_FALSE(stdfs::exists(a));
  EXPECT_FALSE(stdfs::exists(files_ / "src/box"));
  EXPECT_TRUE(HasRow(files_ / "dest/a.txt"));
  EXPECT_TRUE(HasRow(files_ / "dest/box", "folder"));
  EXPECT_TRUE(HasRow(files_ / "dest/box/inner.txt"));
  EXPECT_FALSE(HasRow(a));
}

// Source and target are the same path here. The item counts as done, with no failure listed, and
// neither the file nor its row may be lost by treating the file as its own obstacle.
TEST_F(FileOpsRouteTest, CutIntoTheItemsOwnFolderTouchesNothing) {
  const std::string a = AddFile("src/a.txt", "a bytes");
  const StreamOutcome got =
      Stream("/cut_file_batch", R"({"source_files":[)" + Item(a) + R"(],"to_folder":")" + (files_ / "src") + R"("})");
  EXPECT_EQ(got.frames, (std::vector<std::string>{BatchFrame("progress", 95), BatchFrame("complete", 95)}));
  EXPECT_EQ(ReadText(a), "a bytes");
  EXPECT_TRUE(HasRow(a));
}

// A request without a folder copies nothing anywhere (not into the root).
TEST_F(FileOpsRouteTest, ABatchWithoutATargetFolderFailsEachItem) {
  const std::string a = AddFile("src/a.txt", "a bytes");
  const StreamOutcome got = Stream("/copy_file_batch", R"({"source_files":[)" + Item(a) + "]}");
  // The cause ends with the target path. With no folder to put in front, that is just "a.txt",
  // which is refused as not absolute.
  const std::string fail = R"([{"id":")" + a + R"(","cause":")" + service::msg::kNotAbsolute + R"(a.txt"}])";
  EXPECT_EQ(got.frames, (std::vector<std::string>{BatchFrame("progress", 95, fail), BatchFrame("complete", 95, fail)}));
  EXPECT_FALSE(stdfs::exists("/a.txt"));
}

// Three items with three outcomes: a file that goes, a folder that is not empty and therefore
// stays, and a path that does not exist.
TEST_F(FileOpsRouteTest, DeleteBatchRemovesFilesAndReportsFailures) {
  const std::string a = AddFile("a.txt", "a");
  AddFile("full/keep.txt", "keep");
  Add("folder", service::testing::Row(files_ / "full", 100, 0, ""));
  const std::string missing = files_ / "missing.txt";
  const std::string request =
      R"({"ids":[)" + Item(a) + "," + Item(files_ / "full", "folder") + "," + Item(missing) + "]}";
  const StreamOutcome got = Stream("/delete_file_batch", request);
  // Three progress frames and the closing one. Fatal on a mismatch, because the frames are indexed
  // below.
  ASSERT_EQ(got.frames.size(), 4u);
  const auto last = nlohmann::json::parse(got.frames.back());
  EXPECT_EQ(last["meta"]["status"], "complete");
  EXPECT_EQ(last["data"]["percent"], 95);
  ASSERT_EQ(last["data"]["fail_ids"].size(), 2u);
  // Failures are listed in the order of the request, so the folder comes before the missing file.
  EXPECT_EQ(last["data"]["fail_ids"][0]["id"], files_ / "full");
  EXPECT_EQ(last["data"]["fail_ids"][1]["cause"], service::msg::kSourceMissing);
  // The first of three items: 100 / 3 is 33 in whole numbers, less 5 is 28.
  EXPECT_EQ(nlohmann::json::parse(got.frames[0])["data"]["percent"], 28);
  EXPECT_FALSE(stdfs::exists(a));
  EXPECT_FALSE(HasRow(a));
  // The folder is still on disk, so its row has to stay as well.
  EXPECT_TRUE(HasRow(files_ / "full", "folder"));
}

// An empty list, text that is not JSON and an empty message are all answered as a batch of no
// items: no progress frame, and a percent of 0.
TEST_F(FileOpsRouteTest, AnEmptyOrUnreadableRequestGetsOneCompleteFrame) {
  for (const std::string message : {std::string(R"({"ids":[]})"), std::string("not json"), std::string()}) {
    const StreamOutcome got = Stream("/delete_file_batch", message);
    EXPECT_EQ(got.frames, std::vector<std::string>{BatchFrame("complete", 0)}) << message;
  }
}

// Who may open a stream: no Origin, the service's own, a configured one; never a foreign page
// and never "null", even when listed. A refused stream does nothing.
TEST_F(FileOpsRouteTest, OpensStreamsOnlyForAllowedOrigins) {
  const std::string port = std::to_string(server_->Port());
  struct Case {
    std::optional<std::string> origin;
    int status;
  };
  // The service's own origin is matched without regard to case but with its port: the same host on
  // port 1 counts as foreign. Accepted handshakes answer 101, refused ones 403.
  const Case cases[] = {{std::nullopt, 101},
                        {"http://127.0.0.1:" + port, 101},
                        {"HTTP://LOCALHOST:" + port, 101},
                        {kAllowedOrigin, 101},
                        {"http://evil.example", 403},
                        {"http://127.0.0.1:1", 403},
                        {"null", 403}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin.value_or("(none)"));
    // An accepted stream deletes the file, so each round needs a new one.
    const std::string a = AddFile("a.txt", "a");
    const StreamOutcome got = RunStream(server_->Port(), {"/delete_file_batch", R"({"ids":[)" + Item(a) + "]}", c.origin});
    EXPECT_EQ(got.status, c.status);
    // The file must be gone exactly when the handshake was accepted, which shows that a refused
    // request was not carried out.
    EXPECT_EQ(stdfs::exists(a), c.status != 101);
    // A refused round leaves its row behind; clearing the table lets the next round add the same
    // path again.
    Store("commondoc").CommonRun("delete from t_file");
  }
}

// The path exists, but without the upgrade headers of a WebSocket handshake the request is
// answered as a bad one.
TEST_F(FileOpsRouteTest, AGetThatIsNoHandshakeIsRefused) {
  const Reply got = Send(server_->Port(), Call{"GET", "/delete_file_batch", "", {}, false});
  EXPECT_EQ(got.status, 400);
}

// The last argument makes the client leave early, with 30 items giving the server work left to do.
// Items are handled in order, so once the last file is gone the others have had their turn.
TEST_F(FileOpsRouteTest, ItemsAreCarriedOutAfterTheClientHasGone) {
  std::vector<std::string> items;
  std::string list;
  for (int i = 0; i < 30; ++i) {
    items.push_back(AddFile("f" + std::to_string(i) + ".txt", "x"));
    list += (i ? "," : "") + Item(items.back());
  }
  RunStream(server_->Port(), {"/delete_file_batch", R"({"ids":[)" + list + "]}", std::nullopt, true});
  // Nobody is left to receive a closing frame, so the disk is polled instead. The limit is long to
  // allow for slow machines; a normal run returns as soon as the file is gone.
  EXPECT_TRUE(Eventually([&] { return !stdfs::exists(items.back()); }, std::chrono::seconds(60)));
}

// The steps build on each other: after the rename the old path counts as missing, the new one can
// be deleted, and by the end no file is left. An unknown category is answered with status 500,
// whereas a missing file is an ordinary failure in the envelope.
TEST_F(FileOpsRouteTest, SingleFileRoutesAnswerInTheEnvelope) {
  const std::string a = AddFile("a.txt", "a");
  const std::string renamed = files_ / "b.txt";
  EXPECT_EQ(Post("/rename_file", nlohmann::json{{"from", a}, {"to", renamed}, {"file_cati", "commondoc"}}.dump()).body,
            FullSuccess("{}", ""));
  EXPECT_TRUE(HasRow(renamed));
  EXPECT_EQ(Post("/delete_file", Item(a)).body, FullFail(service::msg::kSourceMissing));
  EXPECT_EQ(Post("/delete_file", Item(renamed)).body, FullSuccess("{}", ""));
  EXPECT_FALSE(stdfs::exists(renamed));
  EXPECT_EQ(Post("/delete_file", Item(renamed, "nope")).status, 500);
}

}  // namespace
}  // namespace quorvel::server::local::testing
