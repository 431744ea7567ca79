// scoutd end to end for the text in images: it indexes a folder of images by name, "/ocr" has
// images with printed English and Chinese text recognised by the installed lensd, with exact
// frames, and "/search" finds them by words of their text in the category "image". lensd is then
// killed while it holds a request: scoutd starts it once more and the batch completes.
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/scoutd_home.h"
#include "e2e/scoutd_process.h"
#include "platform/process.h"
#include "support/children.h"
#include "server/local/http_client.h"
#include "server/local/ocr_frame.h"
#include "server/local/ws_client.h"
#include "support/eventually.h"
#include "support/installed.h"
#include "support/scratch_dir.h"

namespace quorvel {
namespace {

namespace stdfs = std::filesystem;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;
using quorvel::testing::ChildrenNamed;
using quorvel::testing::Eventually;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using server::local::testing::OcrFrame;
using server::local::testing::OcrItem;
using server::local::testing::OcrRequest;
using server::local::testing::Post;
using server::local::testing::RunStream;
using server::local::testing::StreamOutcome;

const std::string kDistBin = quorvel::testing::kDistBin;
const std::string kImages = quorvel::testing::kFixtures + "/ocr";
constexpr int kDone = 99, kFailed = -1, kPending = 0;

// The port a helper was told to listen on ("--port=N" on its command line).
int PortOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  for (std::string arg; std::getline(in, arg, '\0');)
    if (arg.rfind("--port=", 0) == 0) return std::stoi(arg.substr(7));
  return 0;
}

// Whether a connection to 127.0.0.1:port has been made: a socket with that local port in the
// established state, as the kernel keeps it even while the listener does not run.
bool ConnectionTo(int port) {
  std::istringstream lines(ReadText("/proc/net/tcp"));
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "01" && std::stoi(local.substr(local.find(':') + 1), nullptr, 16) == port) return true;
  }
  return false;
}

// How many lines of scoutd's logs hold text.
int LogLinesWith(const std::string& folder, const std::string& text) {
  int n = 0;
  for (const auto& e : stdfs::directory_iterator(folder)) {
    if (e.path().filename().string().rfind("scoutd_all.", 0) != 0) continue;
    std::istringstream in(ReadText(e.path()));
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
  }
  return n;
}

class OcrEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::IgnoreSigpipe();
    ASSERT_NO_FATAL_FAILURE(quorvel::testing::MakeScoutdHome(dir_.path(), SCOUTD_PROGRAM, kDistBin,
                                                             {"gleand", "simple.so", "dict", "ocr/lensd"}));
    stdfs::create_directories(pics_);
    stdfs::create_directories(dir_ / "loose");
    for (const char* name : {"harbour.png", "lighthouse-zh.png", "PHOTO.JPG"})
      stdfs::copy_file(kImages + "/" + name, Pic(name));
    stdfs::copy_file(kImages + "/harbour.png", Pic("harbour-copy.png"));
    stdfs::copy_file(quorvel::testing::kFixtures + "/pdf/two-pages.pdf", Pic("scan.pdf"));
    stdfs::copy_file(kImages + "/harbour.png", dir_ / "loose/loose.png");

    const nlohmann::json setup = {{"include_folders", {pics_}},
                                  {"include_name_types", {"png", "jpg", "pdf"}},
                                  {"include_content_types", nlohmann::json::array()}};
    ASSERT_NO_FATAL_FAILURE(quorvel::testing::StoreSetup(dir_.path(), setup.dump()));
    ASSERT_NO_FATAL_FAILURE(scoutd_.Start());
    ASSERT_NO_FATAL_FAILURE(scoutd_.FirstRun());
    port_ = scoutd_.port();
  }
  void TearDown() override {
    if (!scoutd_.process()) return;
    const std::vector<int> helpers = ChildrenNamed(scoutd_.Pid(), "lensd");
    scoutd_.Kill();
    for (int pid : helpers) {
      ::kill(pid, SIGCONT);
      ::kill(pid, SIGKILL);
    }
  }

  std::string Pic(const std::string& name) const { return pics_ + "/" + name; }

  // The ids that a search for a content keyword finds in the category "image".
  std::vector<std::string> FoundByText(const std::string& keyword) {
    const nlohmann::json request = {{"keyword", keyword}, {"file_cati", {"image"}}, {"from", "0"}, {"count", "10"}};
    const auto reply = nlohmann::json::parse(Post(port_, "/search", request.dump()).body);
    std::vector<std::string> ids;
    for (const auto& row : reply["data"]) ids.push_back(row["id"]);
    return ids;
  }

  StreamOutcome Ocr(const std::vector<std::string>& ids) { return RunStream(port_, {"/ocr", OcrRequest(ids), std::nullopt, false}); }

  ScratchDir dir_;
  std::string pics_ = dir_ / "pics";
  quorvel::testing::ScoutdProcess scoutd_{dir_.path()};
  int port_ = 0;
};

TEST_F(OcrEndToEndTest, RecognisedImagesAreFoundByTheirTextAndAKilledLensdIsStartedAgain) {
  const nlohmann::json info = nlohmann::json::parse(Post(port_, "/get_ocr_info").body);
  EXPECT_EQ(info["data"]["hasOCRLib"], true);
  EXPECT_TRUE(ChildrenNamed(scoutd_.Pid(), "lensd").empty()) << "asking for the flags starts nothing";
  EXPECT_THAT(FoundByText("lighthouse"), IsEmpty()) << "no image has text before it is recognised";

  // Six items, three of them recognised: percents 100/6 - 5, 200/6 - 5, 300/6 - 5; the PDF gets no
  // frame, the missing file one without a new percent, the image outside the index the last.
  const std::string harbour = Pic("harbour.png"), zh = Pic("lighthouse-zh.png"), photo = Pic("PHOTO.JPG"),
                    pdf = Pic("scan.pdf"), gone = Pic("gone.png"), loose = dir_ / "loose/loose.png";
  const StreamOutcome first = Ocr({harbour, zh, photo, pdf, gone, loose});
  ASSERT_EQ(first.status, 101);
  std::map<std::string, OcrItem> items;
  for (const auto& id : {harbour, zh, photo, pdf, gone, loose}) items[id] = {kPending, ""};
  std::vector<std::string> want;
  auto step = [&](const std::string& id, int state, const std::string& message, int percent) {
    items[id] = {state, message};
    want.push_back(OcrFrame("progress", percent, items));
  };
  step(harbour, kDone, "", 11);
  step(zh, kDone, "", 28);
  step(photo, kDone, "", 45);
  items[pdf] = {kFailed, "OCR暂不支持该文件类型"};
  step(gone, kFailed, "文件不存在", 45);
  step(loose, kFailed, "该图片尚未建立索引", 95);
  want.push_back(OcrFrame("complete", 95, items));
  EXPECT_EQ(first.frames, want);
  ASSERT_EQ(ChildrenNamed(scoutd_.Pid(), "lensd").size(), 1u);

  EXPECT_EQ(FoundByText("lighthouse"), std::vector<std::string>{harbour});
  EXPECT_EQ(FoundByText("巡检"), std::vector<std::string>{zh});
  EXPECT_EQ(FoundByText("Ferry"), std::vector<std::string>{photo});
  EXPECT_THAT(FoundByText("inspection"), Not(Contains(loose)));

  // lensd stops; the next batch's first request reaches it and waits; lensd is killed with the
  // request unanswered. That image fails with the transport error, scoutd starts lensd once more,
  // and the other images are recognised by the new one.
  const int stopped = ChildrenNamed(scoutd_.Pid(), "lensd").front();
  const int lensd_port = PortOf(stopped);
  ASSERT_NE(lensd_port, 0);
  ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
  StreamOutcome second;
  std::thread batch([&] { second = Ocr({Pic("harbour-copy.png"), zh, photo}); });
  const bool requested = Eventually([&] { return ConnectionTo(lensd_port); }, std::chrono::seconds(180));
  ::kill(stopped, SIGKILL);
  batch.join();
  ASSERT_TRUE(requested) << "scoutd never reached the stopped lensd";

  ASSERT_EQ(second.frames.size(), 4u);
  const std::string transport_error =
      nlohmann::json::parse(second.frames[0])["data"]["ocr_info"][Pic("harbour-copy.png")]["message"];
  EXPECT_THAT(transport_error, Not(IsEmpty()));
  std::map<std::string, OcrItem> again = {{Pic("harbour-copy.png"), {kFailed, transport_error}},
                                          {zh, {kPending, ""}},
                                          {photo, {kPending, ""}}};
  want = {OcrFrame("progress", 28, again)};
  again[zh] = {kDone, ""};
  want.push_back(OcrFrame("progress", 61, again));
  again[photo] = {kDone, ""};
  want.push_back(OcrFrame("progress", 95, again));
  want.push_back(OcrFrame("complete", 95, again));
  EXPECT_EQ(second.frames, want);

  const std::vector<int> restarted = ChildrenNamed(scoutd_.Pid(), "lensd");
  ASSERT_EQ(restarted.size(), 1u);
  EXPECT_NE(restarted[0], stopped);
  EXPECT_EQ(LogLinesWith(dir_ / "log", "ocr start done"), 2) << "one start, one restart";
  EXPECT_EQ(FoundByText("巡检"), std::vector<std::string>{zh});
  EXPECT_EQ(FoundByText("lighthouse"), std::vector<std::string>{harbour});
}

}  // namespace
}  // namespace quorvel
