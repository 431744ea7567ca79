// "/start", "/start_manual_index", "/disks" and "/current_index_status/:file_cati" over HTTP.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "api_fixture.h"
#include "service/config/folder_valid.h"
#include "global/start_signal.h"
#include "platform/mounts.h"
#include "search/fileindex/common_index.h"
#include "search/fileindex/index_queues.h"

namespace quorvel::server::local {
namespace {

using testing::LocalApiTest;
using testing::ShortFail;
using testing::ShortSuccess;

// Sends requests to the index routes and compares the answers with the short envelope. The tests
// also reach behind the routes, through members of the base fixture: they replace the source of
// the mount points, put rows in the category stores, and read the start signal and the request
// queue. Nothing empties those queues during a test, so their size shows whether a request was
// passed on.
class IndexControlTest : public LocalApiTest {};

// 10 clients with 15 starts each make 150, while the signal keeps 100. The 50 beyond that are
// dropped but still answered with success; if a full signal blocked the route, the clients would
// hang and join() would not return.
TEST_F(IndexControlTest, AnswersEveryStartAlsoOnceTheStartSignalIsFull) {
  constexpr int kClients = 10, kEach = 15;  // 150 starts, more than the signal holds
  // Counted from ten threads at once, hence atomic.
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&] {
      for (int j = 0; j < kEach; ++j) {
        const auto reply = Post("/start");
        if (reply.status == 200 && reply.body == ShortSuccess("{}")) ++answered;
      }
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(answered, kClients * kEach);
  EXPECT_EQ(start_.Queue().Size(), 100u);
}

TEST_F(IndexControlTest, ListsTheMountPointsOfTheDisksAndLogsAnUnreadableTable) {
  // An empty list and an unreadable table both answer "null" with status 200, so the log line is
  // what tells them apart.
  const struct {
    const char* name;
    Expected<std::vector<std::string>> mounts;
    std::string data;
    bool logged;
  } cases[] = {
      {"disks", std::vector<std::string>{"/", "/home", "/media/u/USB 1"}, R"(["/","/home","/media/u/USB 1"])", false},
      {"none", std::vector<std::string>{}, "null", false},
      {"unreadable", Fail("cannot read /proc/self/mountinfo"), "null", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaced while the server is running, which works because the route asks for the mounts anew
    // with each request.
    mounts_ = [&c] { return c.mounts; };
    const auto reply = Post("/disks", "ignored");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, ShortSuccess(c.data));
    EXPECT_EQ(ErrorLinesWith(" disk err:cannot read /proc/self/mountinfo").size(), c.logged ? 1u : 0u);
  }
}

// The mounts differ between machines, so just the status is checked. The second call shows that a
// missing table gives a failed result, not an empty list.
TEST_F(IndexControlTest, ReadsTheMountTableOfThisMachine) {
  mounts_ = [] { return platform::ReadMountPoints(); };
  EXPECT_EQ(Post("/disks").status, 200);
  EXPECT_FALSE(platform::ReadMountPoints("/nonexistent/mountinfo"));
}

// Builds the expected data as text. The bodies are compared as strings, so the order of the keys
// matters here.
std::string Counts(int non, int err, int total, int complete, const std::string& phase) {
  return R"({"non_index_num":)" + std::to_string(non) + R"(,"err_index_num":)" + std::to_string(err) +
         R"(,"total_index_num":)" + std::to_string(total) + R"(,"complete_index_num":)" + std::to_string(complete) +
         R"(,"index_status":")" + phase + R"("})";
}

// The six image rows give 2 pending, 2 failed and 1 complete. Those add up to 5 of the total of 6,
// so one status is counted in the total alone.
TEST_F(IndexControlTest, CountsTheContentStatusesOfOneCategory) {
  int n = 0;
  auto add = [&](const std::string& cati, std::int64_t status) {
    // The running number keeps the paths distinct across all categories.
    Add(cati, {"/d/" + std::to_string(n++), 1, 1, "x", "", status});
  };
  for (std::int64_t status : {0, 0, 1, 2, 3, 4}) add("image", status);
  // A status outside the known ones is left out of the total too, so video reports 0 although it
  // has a row.
  add("video", 5);
  add("audio", 1);
  // Add takes a number, so the empty status has to be written afterwards.
  Store("audio").CommonRun("update t_file set content_status = null");

  // "all" is an accepted name but does not sum up the categories: it gives zeros in spite of the
  // image rows. Names are matched with case, so "Image" is as unknown as "music".
  const struct {
    const char* category;
    int status;
    std::string reply;
  } cases[] = {
      {"image", 200, ShortSuccess(Counts(2, 2, 6, 1, "Init"))},
      {"video", 200, ShortSuccess(Counts(0, 0, 0, 0, "Init"))},  // no known status
      {"audio", 200, ShortSuccess(Counts(1, 0, 1, 0, "Init"))},  // empty status: pending
      {"others", 200, ShortSuccess(Counts(0, 0, 0, 0, "Init"))},
      {"all", 200, ShortSuccess(Counts(0, 0, 0, 0, "Init"))},
      {"music", 500, ""},
      {"Image", 500, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.category);
    const auto reply = Post(std::string("/current_index_status/") + c.category);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.reply);
  }
  // Without a category no route matches, which gives 404 and not the 500 of an unknown name.
  EXPECT_EQ(Post("/current_index_status").status, 404);
  EXPECT_EQ(Post("/current_index_status/").status, 404);
}

TEST_F(IndexControlTest, AsksForAManualRunAndReportsARefusal) {
  const std::string body = R"({"customize_manual_index_folder":["/home/u/a"],"customize_manual_index_type":["docx"]})";
  EXPECT_EQ(Post("/start_manual_index", body).body, ShortSuccess("{}"));
  EXPECT_EQ(index_->IndexType(), fileindex::IndexTypeManual);
  EXPECT_EQ(queues_.request.Size(), 1u);

  // The run asked for is still pending: a second request is refused and changes nothing.
  const auto refused = Post("/start_manual_index", "not json");
  EXPECT_EQ(refused.status, 200);
  EXPECT_EQ(refused.body, ShortFail("正在运行其他索引", "正在运行其他索引"));
  EXPECT_EQ(queues_.request.Size(), 1u);
}

// The first folder is valid each time, so one bad entry refuses the whole list. Besides relative
// paths this covers "." and ".." inside an absolute one, the empty name, and "~", which is not
// expanded.
TEST_F(IndexControlTest, RefusesAFolderThatIsNotAbsolute) {
  for (const char* folder : {".", "docs", "./docs", "", "/home/u/../../etc", "/home/u/./a", "~/docs"}) {
    SCOPED_TRACE(folder);
    const std::string body = std::string(R"({"customize_manual_index_folder":["/home/u/a",")") + folder + R"("]})";
    const std::string text = std::string(config::msg::kFolderNotAbsolute) + folder;
    EXPECT_EQ(Post("/start_manual_index", body).body, ShortFail(text, text));
    EXPECT_EQ(queues_.request.Size(), 0u);  // the coordinator was not asked
  }
  // The accepted request comes last because it leaves a run pending, which would have refused the
  // others for a different reason. The root itself is a valid folder.
  EXPECT_EQ(Post("/start_manual_index", R"({"customize_manual_index_folder":["/home/u/a","/"]})").body,
            ShortSuccess("{}"));
}

}  // namespace
}  // namespace quorvel::server::local
