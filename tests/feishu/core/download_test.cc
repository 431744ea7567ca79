// One document's download by type against the stand-in: exports polled on the test's clock until
// done, failed or given up, uploaded files fetched directly, other types refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "feishu/core/download.h"
#include "feishu/core/manual_clock.h"
#include "feishu/stand_in.h"
#include "support/scratch_dir.h"

namespace quorvel::feishu::core {
namespace {

namespace stdfs = std::filesystem;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using testing::ManualClock;
using testing::PlatformStandIn;

// The members are declared in the order they depend on each other: client_ asks stand_in_ for its
// address, and downloader_ is built from client_ and clock_.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stand_in_.Locked([](PlatformStandIn::State& s) { s.access_token = "at-0"; });
    stand_in_.AddDoc({"d1", "doc", "plan", "M1", "exported plan"});
    stand_in_.AddDoc({"f1", "file", "report.pdf", "M2", "pdf bytes"});
  }
  Expected<void> Fetch(const std::string& type, const std::string& token, const std::string& path) {
    return downloader_.DownloadFile("at-0", type, "title", "M", token, path);
  }
  // Polls carry a task name after the path, which keeps the request that creates the task out of
  // this count.
  std::size_t Polls() { return stand_in_.Seen("/open-apis/drive/v1/export_tasks/tk-").size(); }

  PlatformStandIn stand_in_;
  ManualClock clock_;
  sdk::Client client_{{[this] { return sdk::Endpoints{stand_in_.Base(), stand_in_.Base()}; }, {}}};
  // The last value is the number of polls allowed before giving up. Waiting happens on clock_, so
  // it takes no real time.
  Downloader downloader_{{client_, clock_, std::chrono::milliseconds(2000), 5}};
  ScratchDir dir_;
};

TEST_F(DownloadTest, AnExportIsPolledUntilDoneThenFetched) {
  stand_in_.Locked([](PlatformStandIn::State& s) { s.job_statuses = {1, 1, 0}; });
  const std::string path = dir_ / "plan_d1_M1.docx";
  const auto done = Fetch("doc", "d1", path);
  ASSERT_TRUE(done) << done.error().text;
  EXPECT_EQ(ReadText(path), "exported plan");
  // Statuses 1, 1, 0 take three polls with a sleep between them and none after the last.
  EXPECT_EQ(clock_.Sleeps(), 2);
  EXPECT_EQ(Polls(), 3u);
  const auto created = stand_in_.Seen("/open-apis/drive/v1/export_tasks");
  ASSERT_FALSE(created.empty());
  // The first request is the one that creates the task, ahead of its polls.
  EXPECT_EQ(created[0].body, R"({"file_extension":"docx","token":"d1","type":"doc"})");
}

TEST_F(DownloadTest, FailuresNameTheirCause) {
  struct Case {
    std::vector<std::int64_t> statuses;
    std::string type, token, error;
  };
  for (const Case& c : {
           // The two fives of the sheet case are unrelated: one is the poll allowance of
           // downloader_, the other the status reported each time.
           Case{{110}, "doc", "d1", "export task failed, code: 110, message: export failed"},
           Case{{5}, "sheet", "d1", "export task not finished after 5 polls, code: 5"},
           Case{{0}, "doc", "nope", "create export task failed, code: 1069902, message: no permission"},
           Case{{0}, "slides", "d1", "file type not support download"},
       }) {
    stand_in_.Locked([&](PlatformStandIn::State& s) {
      s.job_statuses = c.statuses;
      s.polls.clear();
    });
    const std::string path = dir_ / ("x." + std::string(c.type == "sheet" ? "xlsx" : "docx"));
    const auto done = Fetch(c.type, c.token, path);
    ASSERT_FALSE(done) << c.error;
    EXPECT_EQ(done.error().text, c.error);
    // A failed download must leave nothing under the target name.
    EXPECT_FALSE(stdfs::exists(path)) << c.error;
  }
}

TEST_F(DownloadTest, AnUploadedFileIsFetchedDirectly) {
  const std::string path = dir_ / "report_f1_M2.pdf";
  ASSERT_TRUE(Fetch("file", "f1", path));
  EXPECT_EQ(ReadText(path), "pdf bytes");
  // Uploaded files need no export task, so nothing is polled.
  EXPECT_EQ(Polls(), 0u);
}

}  // namespace
}  // namespace quorvel::feishu::core
