// scoutd end to end with a "customize" incremental setup: after the first run it starts watchd
// itself, and files created, changed and renamed afterwards (names with commas, spaces and
// Chinese characters, and in a folder made after the start) become searchable by name and by
// content without another run; a deleted file keeps its row until the next full run, and a file
// moved into an excluded folder leaves the search. The waits are shortened through the
// "IncrementFlushSeconds" and "IncrementPollSeconds" settings.
#include <signal.h>
#include <unistd.h>
#include <utime.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/scoutd_home.h"
#include "e2e/scoutd_process.h"
#include "support/eventually.h"
#include "support/installed.h"
#include "support/scratch_dir.h"
#include "util/http/http_client.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Not;
using quorvel::testing::Eventually;
using quorvel::testing::kDistBin;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

class IncrementEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // scoutd is copied so that its program folder, and the watchbox folder in it, belong to
    // this test alone.
    ASSERT_NO_FATAL_FAILURE(quorvel::testing::MakeScoutdHome(dir_.path(), kDistBin + "/scoutd", kDistBin,
                                                             {"gleand", "simple.so", "dict", "watchbox/watchd"}));
    fs::create_directories(docs_ + "/excluded");
  }

  void TearDown() override {
    scoutd_.Kill();
    if (watchd_pid_ > 0) ::kill(watchd_pid_, SIGKILL);
  }

  void Configure() {
    const nlohmann::json setup = {{"include_folders", {docs_}},
                                  {"exclude_folders", {docs_ + "/excluded"}},
                                  {"include_name_types", {"txt"}},
                                  {"include_content_types", {"txt"}},
                                  {"index_type", "customize"},
                                  {"customize_increment_index_folder", nlohmann::json::array()},
                                  {"customize_increment_index_type", nlohmann::json::array()},
                                  {"customize_increment_index_interval", 3}};
    ASSERT_NO_FATAL_FAILURE(quorvel::testing::StoreSetup(dir_.path(), setup.dump()));
    ASSERT_NO_FATAL_FAILURE(quorvel::testing::StoreConfig(dir_.path(), "IncrementFlushSeconds", "1"));
    ASSERT_NO_FATAL_FAILURE(quorvel::testing::StoreConfig(dir_.path(), "IncrementPollSeconds", "1"));
  }

  // A file of docs with its text, last changed long ago (so a change now differs from it).
  std::string Old(const std::string& rel, const std::string& text) {
    const std::string path = Doc(rel);
    WriteText(path, text);
    const struct utimbuf times {1600000000, 1600000000};
    EXPECT_EQ(::utime(path.c_str(), &times), 0);
    return path;
  }

  // Ids of the files that a search finds.
  std::vector<std::string> Found(const nlohmann::json& request) {
    nlohmann::json body = request;
    body["file_cati"] = {"commondoc"};
    const auto reply = nlohmann::json::parse(quorvel::testing::Post(port_, "/search", body.dump()).body, nullptr, false);
    std::vector<std::string> ids;
    if (reply.is_object() && reply["data"].is_array())
      for (const auto& f : reply["data"]) ids.push_back(f.value("id", ""));
    return ids;
  }
  std::vector<std::string> ByName(const std::string& name) { return Found({{"file_name", name}}); }
  std::vector<std::string> ByContent(const std::string& word) { return Found({{"keyword", word}}); }

  // The id of scoutd's watchd child, 0 when there is none.
  int WatchdPid() const {
    for (const auto& e : fs::directory_iterator("/proc")) {
      const std::string pid = e.path().filename();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string stat = ReadText("/proc/" + pid + "/stat");
      const auto close = stat.rfind(')');
      if (close == std::string::npos || stat.find("(watchd)") == std::string::npos) continue;
      char state = 0;
      int ppid = 0;
      if (std::sscanf(stat.c_str() + close + 2, "%c %d", &state, &ppid) == 2 && state != 'Z' && ppid == scoutd_.Pid())
        return std::stoi(pid);
    }
    return 0;
  }

  std::string Console() const { return dir_ / "scoutd.out"; }
  std::string Doc(const std::string& rel) const { return docs_ + "/" + rel; }

  ScratchDir dir_;
  std::string docs_ = dir_ / "docs";
  quorvel::testing::ScoutdProcess scoutd_{dir_.path()};
  int port_ = 0;
  int watchd_pid_ = 0;
};

TEST_F(IncrementEndToEndTest, ChangesAfterTheFirstRunBecomeSearchableWithoutAnotherRun) {
  Old("a.txt", "alpha words");
  Old("c.txt", "charlie words");
  Old("d.txt", "delta words");
  Old("e.txt", "echo words");
  ASSERT_NO_FATAL_FAILURE(Configure());
  ASSERT_NO_FATAL_FAILURE(scoutd_.Start());
  port_ = scoutd_.port();
  ASSERT_EQ(quorvel::testing::Post(port_, "/start").status, 200);
  ASSERT_TRUE(Eventually([&] { return ByContent("charlie") == std::vector<std::string>{Doc("c.txt")}; },
                         std::chrono::seconds(120)))
      << "the first run did not index the documents";
  // scoutd starts watchd itself once the first run is over; its console is scoutd's.
  ASSERT_TRUE(Eventually([&] { return (watchd_pid_ = WatchdPid()) > 0; }, std::chrono::seconds(60)));
  ASSERT_TRUE(Eventually([&] { return ReadText(Console()).find("watching: " + docs_) != std::string::npos; }));

  WriteText(Doc("Report, final.txt"), "breakwater inspection");
  WriteText(Doc("季度 报告.txt"), "灯塔 lighthouse");
  fs::create_directories(Doc("later"));
  WriteText(Doc("later/note.txt"), "harbour notes");
  WriteText(Doc("c.txt"), "charlie zebra");
  fs::rename(Doc("a.txt"), Doc("b.txt"));
  fs::rename(Doc("d.txt"), Doc("excluded/d.txt"));
  fs::remove(Doc("e.txt"));

  EXPECT_TRUE(Eventually([&] { return ByContent("breakwater") == std::vector<std::string>{Doc("Report, final.txt")}; }))
      << ReadText(Console()).substr(0, 4000);
  EXPECT_TRUE(Eventually([&] { return ByContent("lighthouse") == std::vector<std::string>{Doc("季度 报告.txt")}; }));
  EXPECT_TRUE(Eventually([&] { return ByContent("harbour") == std::vector<std::string>{Doc("later/note.txt")}; }));
  EXPECT_TRUE(Eventually([&] { return ByContent("zebra") == std::vector<std::string>{Doc("c.txt")}; }));
  // The renamed file kept its row and its text.
  EXPECT_TRUE(Eventually([&] { return ByContent("alpha") == std::vector<std::string>{Doc("b.txt")}; }));
  EXPECT_THAT(ByName("Report"), Contains(Doc("Report, final.txt")));
  EXPECT_THAT(ByName("报告"), Contains(Doc("季度 报告.txt")));
  EXPECT_THAT(ByName("a.txt"), Not(Contains(Doc("a.txt"))));
  // Moved into an excluded folder: gone from the search.
  EXPECT_TRUE(Eventually([&] { return ByName("d.txt").empty() && ByContent("delta").empty(); }));
  // Deleted: its row stays for the next full run.
  EXPECT_THAT(ByName("e.txt"), Contains(Doc("e.txt")));

  // A stop signal ends scoutd, and watchd with it.
  ASSERT_EQ(::kill(scoutd_.Pid(), SIGTERM), 0);
  ASSERT_TRUE(Eventually([&] { return !scoutd_.process()->Running(); }));
  EXPECT_TRUE(Eventually([&] {
    const std::string stat = ReadText("/proc/" + std::to_string(watchd_pid_) + "/stat");
    return stat.empty() || stat.find(") Z") != std::string::npos;
  }));
}

}  // namespace
}  // namespace quorvel
