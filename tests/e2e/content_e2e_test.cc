// scoutd end to end for the content of documents: it indexes a folder with plain-text files in
// UTF-8, GBK and UTF-16, a PDF and multi-paragraph Word (binary and DOCX), RTF and Excel documents,
// starts gleand and vellumd itself, and "/search" finds words inside each file, Chinese and
// English, with a fragment: in the office documents, the first word of each paragraph or cell. gleand is killed in the middle of the
// run (once the documents are done and while the many "otherdoc" files, extracted after them,
// are not); scoutd starts it again and the run completes.
#include <iconv.h>
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "e2e/scoutd_home.h"
#include "e2e/scoutd_process.h"
#include "extract/remote/service_fixture.h"
#include "support/children.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using quorvel::testing::ChildrenNamed;
using quorvel::testing::Eventually;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

const std::string kDistBin = QUORVEL_DIST "/bin";

std::string Convert(const std::string& utf8, const char* to) {
  iconv_t cd = ::iconv_open(to, "UTF-8");
  std::string in = utf8, out(utf8.size() * 4 + 16, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t src_left = in.size(), dst_left = out.size();
  ::iconv(cd, &src, &src_left, &dst, &dst_left);
  ::iconv_close(cd);
  out.resize(out.size() - dst_left);
  return out;
}

// One value of a single-row query on a database that scoutd is writing; none when absent.
std::optional<std::string> QueryOne(const std::string& db, const std::string& sql) {
  sqlite3* conn = nullptr;
  std::optional<std::string> value;
  if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(conn, 5000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW &&
        sqlite3_column_text(stmt, 0) != nullptr)
      value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
  }
  sqlite3_close(conn);
  return value;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

nlohmann::json Post(int port, const std::string& uri, const std::string& body) {
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
  session.setTimeout(Poco::Timespan(60, 0));
  Poco::Net::HTTPRequest request("POST", uri, Poco::Net::HTTPMessage::HTTP_1_1);
  request.setContentLength64(static_cast<Poco::Int64>(body.size()));
  session.sendRequest(request) << body;
  Poco::Net::HTTPResponse response;
  std::string reply;
  Poco::StreamCopier::copyToString(session.receiveResponse(response), reply);
  return nlohmann::json::parse(reply, nullptr, false);
}

// Every object with an "id" anywhere in a reply: the found files.
void CollectFiles(const nlohmann::json& j, std::vector<nlohmann::json>& out) {
  if (j.is_object() && j.contains("id") && j.contains("fragment")) out.push_back(j);
  if (j.is_structured())
    for (const auto& v : j) CollectFiles(v, out);
}

class ContentEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(quorvel::testing::MakeScoutdHome(dir_.path(), kDistBin + "/scoutd", kDistBin,
                                                             {"gleand", "vellumd", "simple.so", "dict", "cmaps"}));
    fs::create_directories(docs_);
  }

  void SaveSetup() {
    const nlohmann::json setup = {{"include_folders", {docs_}},
                                  {"include_content_types", {"txt", "pdf", "log", "doc", "docx", "rtf", "xls"}},
                                  {"include_name_types", {"txt", "pdf", "log", "doc", "docx", "rtf", "xls"}},
                                  {"abstract_size", 100}};
    ASSERT_NO_FATAL_FAILURE(quorvel::testing::StoreSetup(dir_.path(), setup.dump()));
  }

  void TearDown() override {
    if (scoutd_ && scoutd_->process()) {
      std::vector<int> helpers = ChildrenNamed(scoutd_->Pid(), "gleand");
      for (int pid : ChildrenNamed(scoutd_->Pid(), "vellumd")) helpers.push_back(pid);
      scoutd_->Kill();
      for (int pid : helpers) ::kill(pid, SIGKILL);  // vellumd does not watch its starter
    }
  }

  // A process that ended: no longer there, or a zombie waiting for init.
  static bool Gone(int pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
  }

  std::string Db() const { return dir_ / "data/files.sqlite"; }
  std::string OtherDb() const { return dir_ / "data/otherdoc.sqlite"; }
  std::string Doc(const std::string& name) const { return docs_ + "/" + name; }

  ScratchDir dir_;
  std::string docs_ = dir_ / "docs";
  // Reset once the test has ended scoutd itself, so that TearDown looks for no helpers of it.
  std::optional<quorvel::testing::ScoutdProcess> scoutd_;
};

TEST_F(ContentEndToEndTest, FindsWordsInsideEachFileAfterGleandWasKilledMidRun) {
  WriteText(Doc("notes-utf8.txt"), "Notes on the breakwater inspection.\n防波堤检查记录。\n");
  // Charset detection needs a few sentences to tell GBK from a Western code page.
  WriteText(Doc("minutes-gbk.txt"),
            Convert("Minutes of the ferry committee.\n渡轮委员会会议纪要。会议讨论了码头的运营时间、船票价格以及冬季"
                    "航班的安排。委员们同意增加早班渡轮，并要求港务部门提交新的安全检查报告。\n",
                    "GBK"));
  WriteText(Doc("buoys-utf16.txt"), "\xFF\xFE" + Convert("Catalogue of navigation buoys.\n航标浮标目录清单。\n", "UTF-16LE"));
  fs::copy_file(QUORVEL_FIXTURES "/pdf/two-pages.pdf", Doc("report.pdf"));
  // Documents of several paragraphs, cells and sheets, whose readers must keep them apart.
  fs::copy_file(QUORVEL_FIXTURES "/doc/separators.doc", Doc("separators.doc"));
  fs::copy_file(QUORVEL_FIXTURES "/docx/report.docx", Doc("report.docx"));
  fs::copy_file(QUORVEL_FIXTURES "/rtf/separators.rtf", Doc("separators.rtf"));
  fs::copy_file(QUORVEL_FIXTURES "/xlx/book.xls", Doc("book.xls"));
  const char* const documents[] = {"notes-utf8.txt", "minutes-gbk.txt", "buoys-utf16.txt", "report.pdf",
                                   "separators.doc", "report.docx",     "separators.rtf",  "book.xls"};
  const std::string document_count = std::to_string(std::size(documents));
  // The content indexer handles "commondoc" (.txt, .pdf) before "otherdoc" (.log): these keep
  // gleand busy after the documents are done.
  constexpr int kLogs = 500;
  for (int i = 0; i < kLogs; ++i) WriteText(Doc("line-" + std::to_string(i) + ".log"), "log line " + std::to_string(i));
  ASSERT_NO_FATAL_FAILURE(SaveSetup());
  scoutd_.emplace(dir_.path());
  ASSERT_NO_FATAL_FAILURE(scoutd_->Start());
  const int port = scoutd_->port();

  std::atomic<int> killed{0};
  std::atomic<bool> stop{false};
  std::thread watcher([&] {
    while (!stop && killed == 0) {
      const bool documents_done =
          QueryOne(Db(), "select count(1) from t_file where content_status > 0") == document_count &&
          QueryOne(OtherDb(), "select count(1) from t_file") == std::to_string(kLogs);
      if (documents_done) {
        for (int pid : ChildrenNamed(scoutd_->Pid(), "gleand")) {
          ::kill(pid, SIGKILL);
          killed = pid;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  Post(port, "/start", "");

  const bool done = Eventually([&] { return QueryOne(Db(), "select config_value from t_config where config_name = 'AlreadyFullRun'") == "1"; },
                               std::chrono::seconds(400));
  stop = true;
  watcher.join();
  ASSERT_TRUE(done) << "the run did not complete";
  ASSERT_NE(killed.load(), 0) << "the documents were never seen done";
  const auto restarted = ChildrenNamed(scoutd_->Pid(), "gleand");
  ASSERT_EQ(restarted.size(), 1u);
  EXPECT_NE(restarted[0], killed.load());

  for (const char* name : documents)
    EXPECT_EQ(QueryOne(Db(), "select content_status from t_file where id = " + Quoted(Doc(name))), "1") << name;
  // The one file whose request met the killed gleand failed; every other one was extracted.
  EXPECT_EQ(QueryOne(OtherDb(), "select count(1) from t_file where content_status = 2"), "1");
  EXPECT_EQ(QueryOne(OtherDb(), "select count(1) from t_file where content_status = 1"), std::to_string(kLogs - 1));

  struct Expect {
    const char* word;
    const char* file;
  };
  for (const Expect& e : {Expect{"breakwater", "notes-utf8.txt"}, Expect{"防波堤", "notes-utf8.txt"},
                          Expect{"ferry", "minutes-gbk.txt"}, Expect{"渡轮", "minutes-gbk.txt"},
                          Expect{"buoys", "buoys-utf16.txt"}, Expect{"浮标", "buoys-utf16.txt"},
                          Expect{"revenue", "report.pdf"}, Expect{"灯塔", "report.pdf"},
                          // The first word of paragraphs, table cells, a line after a line break
                          // and a page after a page break.
                          Expect{"alphaword", "separators.doc"}, Expect{"betaword", "separators.doc"},
                          Expect{"lineone", "separators.doc"}, Expect{"cellone", "separators.doc"},
                          Expect{"celltwo", "separators.doc"}, Expect{"pagetwo", "separators.doc"},
                          Expect{"alphaword", "separators.rtf"}, Expect{"betaword", "separators.rtf"},
                          Expect{"tabone", "separators.rtf"}, Expect{"cellthree", "separators.rtf"},
                          Expect{"cellfour", "separators.rtf"}, Expect{"pagetwo", "separators.rtf"},
                          // Paragraphs of the body, of the header and of the footer.
                          Expect{"Quarterly", "report.docx"}, Expect{"季度报告", "report.docx"},
                          Expect{"Header", "report.docx"}, Expect{"Footer", "report.docx"},
                          // Cells of a row, the first cell of the next row and of the next sheets.
                          Expect{"Name", "book.xls"}, Expect{"名称", "book.xls"}, Expect{"Price", "book.xls"},
                          Expect{"Apple", "book.xls"}, Expect{"备注", "book.xls"}, Expect{"Row", "book.xls"}}) {
    const nlohmann::json body = {{"keyword", e.word}, {"file_cati", {"commondoc"}}, {"show_abstract", true},
                                 {"from", 0},        {"count", 10}};
    std::vector<nlohmann::json> files;
    CollectFiles(Post(port, "/search", body.dump()), files);
    std::vector<std::string> ids;
    for (const auto& f : files) {
      ids.push_back(f["id"]);
      if (f["id"] == Doc(e.file)) EXPECT_THAT(f["fragment"].get<std::string>(), HasSubstr(e.word)) << e.word;
    }
    EXPECT_THAT(ids, Contains(Doc(e.file))) << e.word;
  }

  // A stop signal ends scoutd cleanly: status 0, and no helper program outlives it.
  std::vector<int> helpers = ChildrenNamed(scoutd_->Pid(), "gleand");
  for (int pid : ChildrenNamed(scoutd_->Pid(), "vellumd")) helpers.push_back(pid);
  ASSERT_EQ(helpers.size(), 2u);
  ASSERT_EQ(::kill(scoutd_->Pid(), SIGTERM), 0);
  ASSERT_TRUE(Eventually([&] { return !scoutd_->process()->Running(); }, std::chrono::seconds(60))) << "SIGTERM did not end scoutd";
  EXPECT_EQ(scoutd_->process()->Wait().value_or(-1), 0);
  for (int pid : helpers) EXPECT_TRUE(Eventually([&] { return Gone(pid); }, std::chrono::seconds(30))) << pid;
  scoutd_.reset();
}

}  // namespace
}  // namespace quorvel
