// The text recognition routes through real HTTP and WebSocket connections on real stores, with
// the installed lensd recognising the committed images: exact frames, the text and content
// status stored per image, and the flags of "/get_ocr_info".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "datastore/content_status.h"
#include "extract/remote/ocr/ocr.h"
#include "extract/remote/service_fixture.h"
#include "platform/os.h"
#include "platform/process.h"
#include "search/fileindex/content_messages.h"
#include "server/local/controller/api_fixture.h"
#include "server/local/controller/messages.h"
#include "server/local/controller/progress.h"
#include "server/local/ocr_frame.h"
#include "server/local/ws_client.h"
#include "support/installed.h"
#include "support/scratch_dir.h"

namespace quorvel::server::local::testing {
namespace {

namespace stdfs = std::filesystem;
using ::testing::HasSubstr;
using controller::ItemState;
using quorvel::testing::ScratchDir;
using quorvel::testing::ScratchInstall;
using quorvel::testing::WriteText;

const std::string kImages = quorvel::testing::kFixtures + "/ocr";

// An item's state and message in an expected frame.
OcrItem Item(ItemState state, std::string message = "") { return {static_cast<int>(state), std::move(message)}; }

// Fixture for the "/ocr" route. recognize_ sits between the route and lensd, so a test can count
// the calls or put a fake in its place. The failing-service test replaces it after SetUp and
// expects the server already running to use the new function.
class OcrRouteTest : public LocalApiTest {
 protected:
  // One lensd for the whole suite: loading the recognition data takes a while.
  static void SetUpTestSuite() {
    install_ = new ScratchInstall;
    install_->Link("ocr/lensd", quorvel::testing::InstalledProgram("ocr/lensd"));
    lensd_ = new extract::remote::ocr::Client(extract::remote::ocr::Options{install_->Bin()});
  }
  static void TearDownTestSuite() {
    // The client was given the folder of install_, so it is deleted before the folder goes, the
    // reverse of the set-up.
    delete lensd_;
    delete install_;
  }

  void SetUp() override {
    // Without this, a write to a pipe or socket whose other end has closed would end the whole
    // test process instead of failing one call.
    platform::IgnoreSigpipe();
    // The lambda captures nothing because it works on static members. recognised_ is static as
    // well and keeps its value from one test to the next, so a test that checks it sets it to 0
    // first.
    recognize_ = [](const std::string& path) {
      ++recognised_;
      return lensd_->Extract(path);
    };
    LocalApiTest::SetUp();
  }

  // A copy of a committed image (or of text in an image's name), with its index row unless told.
  std::string Image(const std::string& name, const std::string& fixture, bool indexed = true) {
    const std::string path = files_ / name;
    // copy_file throws when the target exists, so a name can be used once per test.
    stdfs::copy_file(kImages + "/" + fixture, path);
    // The row is the same for every image: modify time 100, size 1, extension png, no md5 and
    // content status 4. It does not describe the copied file; PHOTO.JPG gets a png row too. The
    // path doubles as the row's id.
    if (indexed) Add("image", service::testing::Row(path, 100, 1, "png", "", 4));
    return path;
  }
  // The name and the index row are those of an image, so the item passes the route's own checks
  // and fails only when its bytes are recognised.
  std::string NotAnImage(const std::string& name) {
    const std::string path = files_ / name;
    WriteText(path, "plain text, no picture");
    Add("image", service::testing::Row(path, 100, 1, "png", "", 4));
    return path;
  }

  // Each row of the query as id -> its second column.
  template <typename T, typename Member>
  std::map<std::string, T> ById(const std::string& sql, Member member) {
    // The rows arrive as FileInfo, so the query has to name its second column after the field that
    // the member pointer reads. An id that came twice would keep its last value.
    std::vector<bean::FileInfo> rows;
    Store("image").CommonSelect(sql, {}, rows);
    std::map<std::string, T> out;
    for (const auto& r : rows) out[r.Id] = r.*member;
    return out;
  }
  std::map<std::string, std::int64_t> Statuses() {
    return ById<std::int64_t>("select id, content_status from t_file", &bean::FileInfo::ContentStatus);
  }
  std::map<std::string, std::string> Contents() {
    // The alias makes the stored text land in FileInfo::Fragment, which is the field read here.
    return ById<std::string>("select id, content as fragment from t_content", &bean::FileInfo::Fragment);
  }
  StreamOutcome Stream(const std::string& message) { return RunStream(server_->Port(), {"/ocr", message, std::nullopt, false}); }

  static inline ScratchInstall* install_ = nullptr;
  static inline extract::remote::ocr::Client* lensd_ = nullptr;
  static inline int recognised_ = 0;
  ScratchDir files_;
};

// Each of the seven items takes a different way through the route: two readable images, a type
// that is not supported, a missing file, an image without an index row, a broken image and one
// without text. One failure must not stop the items after it.
TEST_F(OcrRouteTest, RecognisesEachImageAndReportsEveryOtherItemAsFailed) {
  const std::string harbour = Image("harbour.png", "harbour.png");
  const std::string photo = Image("PHOTO.JPG", "PHOTO.JPG");
  const std::string pdf = files_ / "scan.pdf";
  WriteText(pdf, "%PDF-1.4");
  const std::string gone = files_ / "gone.png";
  const std::string loose = Image("loose.png", "harbour.png", /*indexed=*/false);
  const std::string broken = NotAnImage("broken.png");
  const std::string blank = Image("blank.png", "blank.png");
  recognised_ = 0;

  const StreamOutcome got = Stream(OcrRequest({harbour, photo, pdf, gone, loose, broken, blank}));
  ASSERT_EQ(got.status, 101);

  std::map<std::string, OcrItem> items;
  for (const auto& id : {harbour, photo, pdf, gone, loose, broken, blank}) items[id] = Item(ItemState::kPending);
  std::vector<std::string> want;
  // A frame carries the state of all items, not just the one that changed. The lambda therefore
  // updates the running map and records a snapshot of it, and the order of the calls below is the
  // order of the expected frames.
  auto step = [&](const std::string& id, ItemState state, const std::string& message, int percent) {
    items[id] = Item(state, message);
    want.push_back(OcrFrame("progress", percent, items));
  };
  // Seven items: percents 100/7 - 5, 200/7 - 5, ..., and no frame (nor percent) for the PDF.
  step(harbour, ItemState::kDone, "", 9);
  step(photo, ItemState::kDone, "", 23);
  // Changed without step because no frame is sent for it. The failure first shows in the next
  // frame, the one for the missing file.
  items[pdf] = Item(ItemState::kFailed, controller::msg::kOcrTypeUnsupported);
  // A missing file sends a frame but repeats the last percent: 23 again, where the fourth of seven
  // items would give 400/7 - 5 = 52.
  step(gone, ItemState::kFailed, controller::msg::kOcrFileMissing, 23);
  // The percent follows the position in the request, not the number of successes: the fifth item
  // gives 500/7 = 71 in whole numbers, less 5 is 66.
  step(loose, ItemState::kFailed, fileindex::msg::kImageNotIndexedText, 66);
  step(broken, ItemState::kFailed, "error for image", 80);
  step(blank, ItemState::kDone, "", 95);
  // The final frame repeats the last percent, so a finished run ends at 95 and not at 100.
  want.push_back(OcrFrame("complete", 95, items));
  EXPECT_EQ(got.frames, want);
  // The four are harbour, photo, broken and blank. The PDF, the missing file and the image without
  // a row are turned away before recognition.
  EXPECT_EQ(recognised_, 4) << "only indexed images of an OCR type reach the service";

  using datastore::Column;
  using datastore::ContentStatus;
  // The other three items have no row in t_file, and the run must not create one for them.
  EXPECT_EQ(Statuses(), (std::map<std::string, std::int64_t>{{harbour, Column(ContentStatus::kDone)},
                                                             {photo, Column(ContentStatus::kDone)},
                                                             {broken, Column(ContentStatus::kFailed)},
                                                             {blank, Column(ContentStatus::kDone)}}));
  // A failed image and one without text both get a content row with an empty text, so an empty
  // text alone does not tell them apart; the content status does.
  const auto contents = Contents();
  ASSERT_EQ(contents.size(), 4u) << "the image without an index row gets no text";
  EXPECT_THAT(contents.at(harbour), HasSubstr("lighthouse"));
  EXPECT_THAT(contents.at(photo), HasSubstr("Ferry"));
  EXPECT_EQ(contents.at(broken), "");
  EXPECT_EQ(contents.at(blank), "");
  // Asks the full-text index rather than the table, which shows that the recognised text can be
  // searched for. The index row is tied to its text by rowid = rid.
  EXPECT_EQ(datastore::testing::Ids(Store("image"),
                                    "select c.id as id from t_content_idx join t_content c on c.rid = t_content_idx.rowid "
                                    "where t_content_idx match ?",
                                    {"lighthouse"}),
            std::vector<std::string>{harbour});
}

// Items are keyed by path, so the second mention overwrites the first entry, yet it counts in the
// percents: 100/2 - 5 = 45, then 200/2 - 5 = 95. The work is not shared between the two mentions.
TEST_F(OcrRouteTest, AnImageNamedTwiceHasOneEntryAndIsRecognisedTwice) {
  const std::string zh = Image("lighthouse-zh.png", "lighthouse-zh.png");
  recognised_ = 0;
  const StreamOutcome got = Stream(OcrRequest({zh, zh}));
  const std::map<std::string, OcrItem> done = {{zh, Item(ItemState::kDone)}};
  EXPECT_EQ(got.frames, (std::vector<std::string>{OcrFrame("progress", 45, done), OcrFrame("progress", 95, done),
                                                  OcrFrame("complete", 95, done)}));
  EXPECT_EQ(recognised_, 2);
  EXPECT_THAT(Contents().at(zh), HasSubstr("灯塔"));
}

// An empty list, an object without the list, text that is no JSON and an empty message all count
// as no items. The stream still ends properly, with percent 0 because no item ever raised it.
TEST_F(OcrRouteTest, AnEmptyOrUnreadableRequestGetsOnlyTheCompleteFrame) {
  for (const char* message : {R"({"source_files":[]})", "{}", "not json", ""})
    EXPECT_EQ(Stream(message).frames, std::vector<std::string>{OcrFrame("complete", 0, {})}) << message;
}

TEST_F(OcrRouteTest, AFailingServiceFailsEachImageWithItsError) {
  const std::string a = Image("a.png", "harbour.png");
  const std::string b = Image("b.png", "blank.png");
  // Takes the place of the lensd call from SetUp, so no program runs here. The error text has to
  // reach the item's message unchanged.
  recognize_ = [](const std::string&) {
    return extract::remote::client::ExtractResult{"", extract::remote::client::ExtractTransportError,
                                                  "Couldn't connect to server"};
  };
  const std::map<std::string, OcrItem> failed = {{a, Item(ItemState::kFailed, "Couldn't connect to server")},
                                                {b, Item(ItemState::kFailed, "Couldn't connect to server")}};
  // In the first frame the second image has not been tried yet, so it is still pending.
  std::map<std::string, OcrItem> first = failed;
  first[b] = Item(ItemState::kPending);
  EXPECT_EQ(Stream(OcrRequest({a, b})).frames,
            (std::vector<std::string>{OcrFrame("progress", 45, first), OcrFrame("progress", 95, failed),
                                      OcrFrame("complete", 95, failed)}));
  EXPECT_EQ(Statuses().at(a), datastore::Column(datastore::ContentStatus::kFailed));
}

// The parameter says whether lensd is linked into the scratch install. The link and the folder are
// both in place before the base SetUp runs.
class OcrInfoRouteTest : public LocalApiTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) install_.Link("ocr/lensd", quorvel::testing::InstalledProgram("ocr/lensd"));
    ocr_program_folder_ = install_.Bin();
    LocalApiTest::SetUp();
  }
  ScratchInstall install_;
};

TEST_P(OcrInfoRouteTest, ReportsTheInstalledProgramAndEveryType) {
  const std::string types =
      R"(["gif","jpeg","jpg","jpe","jp2","png","tif","tiff","bmp","dib","webp","pbm","pgm","ppm","pxm","pnm","exr","hdr","pic"])";
  const std::string found = GetParam() ? "true" : "false";
  // Support depends on the processor alone: on x86_64 it is reported as true even when the program
  // is absent, which is why the two flags are checked separately.
  const std::string supported = platform::Arch() == "x86_64" ? "true" : "false";
  // The body is no JSON, and the route has to answer with 200 all the same.
  const Reply reply = Post("/get_ocr_info", "ignored");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, FullSuccess(R"({"hasOCRLib":)" + found + R"(,"supportOCR":)" + supported + R"(,"supportTypes":)" + types + "}", ""));
}

INSTANTIATE_TEST_SUITE_P(Installed, OcrInfoRouteTest, ::testing::Bool());

}  // namespace
}  // namespace quorvel::server::local::testing
