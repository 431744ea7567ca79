// The content indexer on real category stores, with the installed gleand and vellumd (or the fake
// service) as real child processes.
#include "search/fileindex/index_file_content.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "datastore/store_fixture.h"
#include "datastore/stores.h"
#include "extract/remote/remote.h"
#include "extract/remote/service_fixture.h"
#include "search/fileindex/run_types.h"

namespace quorvel::fileindex {
namespace {

// The column values the rows are compared with.
using datastore::Column;
using datastore::ContentStatus;
// Column turns each enumerator into the integer stored in content_status, so expected values
// compare directly with what the selects read back.
constexpr std::int64_t ContentPending = Column(ContentStatus::kPending);
constexpr std::int64_t ContentDone = Column(ContentStatus::kDone);
constexpr std::int64_t ContentFailed = Column(ContentStatus::kFailed);
constexpr std::int64_t ContentMissing = Column(ContentStatus::kMissing);

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using quorvel::testing::FakeControl;
using quorvel::testing::ScratchInstall;

const std::string kDistBin = QUORVEL_DIST "/bin";

// Fields ties each member to a column name, so a select that fills this row has to name its
// columns to match. That is why Statuses gives its coalesce expression the alias content_status.
struct StatusRow {
  std::string Id;
  std::int64_t ContentStatus = 0;  // -1 for NULL
  static constexpr auto Fields() {
    return std::tuple{fields::Make("Id", "id", &StatusRow::Id),
                      fields::Make("ContentStatus", "content_status", &StatusRow::ContentStatus)};
  }
};

struct ContentRow {
  std::string Id;
  std::string Content;
  static constexpr auto Fields() {
    return std::tuple{fields::Make("Id", "id", &ContentRow::Id), fields::Make("Content", "content", &ContentRow::Content)};
  }
};

class ContentIndexTest : public datastore::testing::OpenStoresTest {
 protected:
  // A failed ASSERT in the base SetUp only returns from that function. Without the check this one
  // would go on and create directories under a dir_ that may not be set.
  void SetUp() override {
    OpenStoresTest::SetUp();
    if (HasFatalFailure()) return;
    docs_ = dir_ + "/docs";
    std::filesystem::create_directories(docs_);
  }

  // The indexer over the real gleand and vellumd, or over the fake service as gleand.
  IndexFileContent& Indexer(bool fake_gleand = false) {
    // Both clients are given only the Bin directory, so the links decide which program runs under
    // each service name. The fake replaces gleand alone; vellumd stays the real one.
    install_.Link("gleand", fake_gleand ? FAKE_SERVICE : kDistBin + "/gleand");
    install_.Link("vellumd", kDistBin + "/vellumd");
    gleand_.emplace(extract::remote::otherdoc::Options{install_.Bin()});
    vellumd_.emplace(extract::remote::pdf::Options{install_.Bin()});
    // The callbacks capture the fixture and read on_extract_ and retry_failed_ at call time. A
    // test can therefore change either between two passes without building a new indexer.
    indexer_.emplace(IndexFileContent::Deps{
        .indexer = {*stores_, in_flight_, RealClock()},
        .extract =
            [this](const std::string& path) {
              if (on_extract_) on_extract_();
              return extract::remote::ExtractWith(*gleand_, *vellumd_, path);
            },
        .retry_failed = [this] { return retry_failed_; },
        .queues = queues_});
    return *indexer_;
  }

  std::string Doc(const std::string& name, const std::string& text) {
    quorvel::testing::WriteText(docs_ + "/" + name, text);
    return docs_ + "/" + name;
  }

  // Adds the row only and never looks at the disk, which lets a test index a path with no file
  // behind it. An empty status is stored as NULL, which is distinct from 0.
  void AddRow(std::string_view cati, const std::string& id, std::optional<std::int64_t> status) {
    // The file name is what follows the last slash: "/x/docs/a.txt" gives "a.txt". With no slash,
    // rfind returns npos, npos + 1 wraps to 0, and the whole id is used.
    std::vector<datastore::Param> params = {id, id.substr(id.rfind('/') + 1)};
    std::string sql = "insert into t_file(id, file_name, content_status) values(?, ?, null)";
    if (status) {
      sql = "insert into t_file(id, file_name, content_status) values(?, ?, ?)";
      params.push_back(*status);
    }
    Store(cati).CommonRun(sql, params);
  }

  // NULL travels through the integer field as -1 and comes back out as nullopt, so a row never
  // given a status can be told from a pending one. This holds only while no real status is stored
  // as -1.
  std::map<std::string, std::optional<std::int64_t>> Statuses(std::string_view cati) const {
    std::vector<StatusRow> rows;
    Store(cati).CommonSelect("select id, coalesce(content_status, -1) as content_status from t_file", {}, rows);
    std::map<std::string, std::optional<std::int64_t>> out;
    for (auto& r : rows) out[r.Id] = r.ContentStatus == -1 ? std::nullopt : std::optional(r.ContentStatus);
    return out;
  }

  // A file without a t_content row is absent from the map, while one whose extraction gave nothing
  // maps to "". Tests use count for the first case and at, which throws on a missing key, for the
  // second.
  std::map<std::string, std::string> Contents(std::string_view cati) const {
    std::vector<ContentRow> rows;
    Store(cati).CommonSelect("select id, content from t_content", {}, rows);
    std::map<std::string, std::string> out;
    for (auto& r : rows) out[r.Id] = r.Content;
    return out;
  }

  // The full-text index knows its rows by rowid alone, so the join on rid leads back to the file
  // id. The query sets no order; a test expecting several matches has to compare them unordered.
  std::vector<std::string> Matches(std::string_view cati, const std::string& word) const {
    std::vector<ContentRow> rows;
    Store(cati).CommonSelect(
        "select c.id as id from t_content_idx join t_content c on c.rid = t_content_idx.rowid "
        "where t_content_idx match ?",
        {word}, rows);
    std::vector<std::string> ids;
    for (auto& r : rows) ids.push_back(r.Id);
    return ids;
  }

  // What the content step of an index run does, with the indexer's task running.
  void RunContentStep(IndexFileContent& indexer) {
    // The jthread's destructor requests a stop and joins, so the task has ended when this helper
    // returns, also when the ASSERT below leaves early. CheckIndexDone comes before the wake
    // because a wake with no request behind it starts no pass.
    std::jthread task([&](std::stop_token stop) { indexer.Start(stop); });
    indexer.CheckIndexDone();
    queues_.content_wake.Send(1);
    ASSERT_TRUE(queues_.content_done.RecvFor(std::chrono::seconds(120))) << "the pass never reported";
  }

  // One pass on the calling thread, as the task runs it on a wake.
  void Pass(IndexFileContent& indexer) {
    // OnWake runs the whole pass on this thread, so the report must already be queued when it
    // returns and TryRecv needs no timeout.
    indexer.CheckIndexDone();
    indexer.OnWake();
    ASSERT_TRUE(queues_.content_done.TryRecv()) << "the pass did not report";
  }

  ScratchInstall install_;
  // The clients and the indexer are optional because each test builds them through Indexer, after
  // choosing the real or the fake service.
  std::optional<extract::remote::otherdoc::Client> gleand_;
  std::optional<extract::remote::pdf::Client> vellumd_;
  std::optional<IndexFileContent> indexer_;
  global::InFlightRequests in_flight_;
  // The test plays the waiting index run on these queues: it sends content_wake and takes
  // content_done.
  IndexQueues queues_;
  bool retry_failed_ = false;
  std::function<void()> on_extract_;  // runs on the indexer's thread before each extraction
  std::string docs_;
};

// One pass over rows that each end differently: a NULL status counts as pending, an empty file is
// done, an unreadable one failed and an absent one missing. The rows that must stay untouched have
// real files with text, so a wrong extraction would show.
TEST_F(ContentIndexTest, EachFileGetsTheStatusOfItsExtractionAndContentSearchFindsItsText) {
  IndexFileContent& indexer = Indexer();
  const std::string good = Doc("harbour.txt", "harbour seawall repairs 灯塔维护工作");
  const std::string empty = Doc("empty.txt", "");
  const std::string broken = Doc("broken.docx", "this is no zip archive");
  const std::string gone = docs_ + "/gone.txt";
  const std::string name_only = Doc("song.txt", "never read");
  const std::string pdf = docs_ + "/report.PDF";
  std::filesystem::copy_file(QUORVEL_FIXTURES "/pdf/two-pages.pdf", pdf);
  const std::string other = Doc("other.txt", "otherdoc quayside");
  const std::string image = Doc("image.txt", "images wait for a request");
  AddRow("commondoc", good, 0);
  AddRow("commondoc", empty, std::nullopt);
  AddRow("commondoc", broken, 0);
  AddRow("commondoc", gone, 0);
  AddRow("commondoc", name_only, Column(ContentStatus::kNameOnly));
  AddRow("commondoc", pdf, 0);
  AddRow("otherdoc", other, 0);
  AddRow("image", image, 0);

  RunContentStep(indexer);

  EXPECT_EQ(Statuses("commondoc"), (std::map<std::string, std::optional<std::int64_t>>{
                                       {good, ContentDone},
                                       {empty, ContentDone},
                                       {broken, ContentFailed},
                                       {gone, ContentMissing},
                                       {name_only, Column(ContentStatus::kNameOnly)},
                                       {pdf, ContentDone}}));
  const auto texts = Contents("commondoc");
  // A name-only file gets no text row at all, whereas the missing and the broken file each get a
  // row with empty text.
  EXPECT_EQ(texts.count(name_only), 0u);
  EXPECT_EQ(texts.at(gone), "");
  EXPECT_EQ(texts.at(broken), "");
  EXPECT_THAT(Matches("commondoc", "seawall"), ElementsAre(good));
  // The word stands in the text file and in the PDF, so this search covers text from both
  // extraction paths in one index.
  EXPECT_THAT(Matches("commondoc", "灯塔"), UnorderedElementsAre(good, pdf));
  EXPECT_THAT(Matches("commondoc", "季度报告"), ElementsAre(pdf));
  EXPECT_EQ(Statuses("otherdoc").at(other), ContentDone);
  EXPECT_THAT(Matches("otherdoc", "quayside"), ElementsAre(other));
  // The image category was there during the same pass and its row is pending, yet the content step
  // leaves it alone.
  EXPECT_EQ(Statuses("image").at(image), ContentPending);
}

// One raw reply of the fake service, with the status and the stored text it must lead to.
struct ReplyCase {
  const char* name;
  const char* reply;
  std::int64_t status;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup. Without it, a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ServiceReplyTest : public ContentIndexTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ServiceReplyTest, DecidesTheStatus) {
  IndexFileContent& indexer = Indexer(/*fake_gleand=*/true);
  // The document's own text, "text", matches none of the expected contents, so a pass proves that
  // the stored text came from the reply.
  FakeControl{install_.Bin()}.Reply(GetParam().reply);
  const std::string doc = Doc("a.txt", "text");
  AddRow("commondoc", doc, 0);
  Pass(indexer);
  EXPECT_EQ(Statuses("commondoc").at(doc), GetParam().status);
  EXPECT_EQ(Contents("commondoc").at(doc), GetParam().text);
}

// The presence of text decides, not the service's status field: the partial reply carries status 1
// and still ends as done with "partial". Replies without a str value end as failed with empty
// text.
INSTANTIATE_TEST_SUITE_P(
    Replies, ServiceReplyTest,
    ::testing::Values(ReplyCase{"NotJson", "<html>Bad Gateway</html>", ContentFailed, ""},
                      ReplyCase{"FailureHandler", R"({"errors":"unknowerror"})", ContentFailed, ""},
                      ReplyCase{"FailureWithPartialText", R"({"str":"partial","status":1,"error_info":"cut"})",
                                ContentDone, "partial"},
                      ReplyCase{"Success", R"({"str":"whole","status":0,"error_info":""})", ContentDone, "whole"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContentIndexTest, FailedFilesAreTriedAgainFirstOnlyWhenTheSetupAsks) {
  IndexFileContent& indexer = Indexer();
  const std::string failed = Doc("failed.txt", "now readable");
  const std::string missing = Doc("missing.txt", "back again");
  AddRow("commondoc", failed, ContentFailed);
  AddRow("commondoc", missing, ContentMissing);

  // Both files are readable by now, so unchanged statuses show that they were not tried, not that
  // they failed again.
  Pass(indexer);
  EXPECT_EQ(Statuses("commondoc").at(failed), ContentFailed);
  EXPECT_EQ(Statuses("commondoc").at(missing), ContentMissing);

  retry_failed_ = true;
  Pass(indexer);
  EXPECT_EQ(Statuses("commondoc").at(failed), ContentDone);
  EXPECT_EQ(Statuses("commondoc").at(missing), ContentDone);
  EXPECT_EQ(Contents("commondoc").at(missing), "back again");
}

TEST_F(ContentIndexTest, APassEndsAndReportsWhenRowsKeepTheirStatus) {
  IndexFileContent& indexer = Indexer();
  // An id that is not clean: the status update names the cleaned id, so the row stays pending.
  const std::string doc = Doc("a.txt", "alpha");
  const std::string unclean = docs_ + "//a.txt";
  AddRow("commondoc", unclean, 0);
  // A store that refuses every text: each batch fails, and its rows stay pending.
  const std::string other = Doc("b.txt", "beta");
  AddRow("otherdoc", other, 0);
  // The trigger aborts each insert into t_content, so the store fails when text is written while
  // reads and the test's own row insert keep working.
  Store("otherdoc").CommonRun("create trigger refuse before insert on t_content begin select raise(abort, 'refused'); end");

  // A pass that kept selecting pending rows until none were left would never finish here. The
  // timeout in RunContentStep turns that into a test failure.
  RunContentStep(indexer);
  EXPECT_EQ(Statuses("commondoc").at(unclean), ContentPending);
  EXPECT_EQ(Statuses("otherdoc").at(other), ContentPending);
  RunContentStep(indexer);  // the next pass takes them up again, and ends too
  EXPECT_EQ(Statuses("otherdoc").at(other), ContentPending);
}

TEST_F(ContentIndexTest, OnlyAWaitingRunGetsAReportAndAnAnsweredWakeStartsNoPass) {
  IndexFileContent& indexer = Indexer();
  const std::string first = Doc("first.txt", "one");
  AddRow("commondoc", first, 0);

  // A wake whose request an earlier pass already served.
  indexer.OnWake();
  // Neither CheckIndexDone nor NeedIndex was called before this wake, so the row must still be
  // pending.
  EXPECT_EQ(Statuses("commondoc").at(first), ContentPending);

  // The change-record task's request: a pass, and no report.
  indexer.NeedIndex(1);
  // No task is running, so the test takes the wake that NeedIndex sent and calls OnWake itself.
  ASSERT_TRUE(queues_.content_wake.TryRecv());
  indexer.OnWake();
  EXPECT_EQ(Statuses("commondoc").at(first), ContentDone);
  EXPECT_FALSE(queues_.content_done.TryRecv());

  // A run asking while a pass is under way: that pass ends without a report, the next reports.
  const std::string second = Doc("second.txt", "two");
  AddRow("commondoc", second, 0);
  // The hook asks from inside the extraction, when the pass has already begun. It clears itself so
  // that only one request is made.
  on_extract_ = [&] {
    indexer.CheckIndexDone();
    on_extract_ = nullptr;
  };
  indexer.NeedIndex(1);
  ASSERT_TRUE(queues_.content_wake.TryRecv());
  indexer.OnWake();
  EXPECT_EQ(Statuses("commondoc").at(second), ContentDone);
  EXPECT_FALSE(queues_.content_done.TryRecv());
  // No row is pending now, but the request made during the last pass is still open. This pass has
  // nothing to extract and must report all the same, or the waiting run would hang.
  indexer.OnWake();
  EXPECT_TRUE(queues_.content_done.TryRecv());
}

}  // namespace
}  // namespace quorvel::fileindex
