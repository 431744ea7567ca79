// "/search", "/document" and "/select_duplicate" over HTTP on real stores.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "service/config/config.h"
#include "service/config/keys.h"
#include "service/messages.h"
#include "util/fs/hash.h"
#include "support/scratch_dir.h"

namespace quorvel::server::local {
namespace {

using service::testing::Row;
using testing::FullFail;
using testing::FullSuccess;
using testing::LocalApiTest;
using testing::ShortFail;
using testing::ShortSuccess;

// The FileInfo keys of a search row, in their order, as the user interface reads them (a search
// row carries no extension).
std::string SearchRow(const std::string& id, const std::string& name, int size, int modify_time,
                      const std::string& cati) {
  // Written as text rather than built with a JSON library, so the order of the keys and the value
  // of each unused field are part of the comparison. The arguments are inserted without escaping.
  // Size comes before modify time here, while the rows given to Add have them the other way round.
  return R"({"id":")" + id + R"(","internal_id":0,"FullPath":"","file_name":")" + name + R"(","Ext":"","size":)" + std::to_string(size) + R"(,"content":"","CreateTime":0,"modify_time":)" +
         std::to_string(modify_time) +
         R"(,"IsFolder":false,"fragment":"","md5":"","duplicate":0,"content_status":0,"tags":"","could_download":false,"could_preview":false,"file_cati":")" +
         cati + R"(","DupRemove":""})";
}

// Three files that share the word "report", two in one category and one in another, so a test can
// tell matching by name from choosing by category.
class SearchHandlerTest : public LocalApiTest {
 protected:
  void SetUp() override {
    LocalApiTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function. Without this check the
    // lines below would go on with a fixture that is half set up.
    if (HasFatalFailure()) return;
    Add("commondoc", {"/home/u/docs/report-new.docx", 300, 11, "docx"});
    Add("commondoc", {"/home/u/docs/report-old.docx", 100, 12, "docx"});
    Add("others", {"/home/u/misc/report.bin", 200, 13, "bin"});
  }
};

// Runs one request per case on the same three rows and compares the whole reply. The total has
// three meanings: the number of rows, all matches when one category fills the page, or -1 when the
// page fills up with several categories named.
TEST_F(SearchHandlerTest, RepliesTheFoundRowsInTheFullEnvelope) {
  const std::string new_doc = SearchRow("/home/u/docs/report-new.docx", "report-new.docx", 11, 300, "commondoc");
  const std::string old_doc = SearchRow("/home/u/docs/report-old.docx", "report-old.docx", 12, 100, "commondoc");
  const std::string bin = SearchRow("/home/u/misc/report.bin", "report.bin", 13, 200, "others");
  // In the first case the request names others first, yet the commondoc rows lead, and the modify
  // times run 300, 100, 200. So the reply follows neither the order of the request nor the time
  // across categories. With a count of "2" the two commondoc rows fill the page and the total is
  // -1.
  const struct {
    const char* label;
    std::string body;
    std::string reply;
  } cases[] = {
      {"two categories", R"({"file_name":"report","file_cati":["others","commondoc"]})",
       FullSuccess("[" + new_doc + "," + old_doc + "," + bin + "]", "3")},
      {"page full", R"({"file_name":"report","file_cati":["commondoc","others"],"count":"2"})",
       FullSuccess("[" + new_doc + "," + old_doc + "]", "-1")},
      {"one category, page full: all matches", R"({"file_name":"report","file_cati":["commondoc"],"count":"1"})",
       FullSuccess("[" + new_doc + "]", "2")},
      {"by folder and type", R"({"dirs":["/home/u/misc"],"file_exts":["bin"],"file_cati":["commondoc","others"]})",
       FullSuccess("[" + bin + "]", "1")},
      {"no hits", R"({"file_name":"nothing-like-it","file_cati":["commondoc"]})", FullSuccess("[]", "0")},
      {"unknown member ignored", R"({"file_name":"report-old","file_cati":["commondoc"],"colour":"red"})",
       FullSuccess("[" + old_doc + "]", "1")},
      {"wrong-typed member ignored", R"({"file_name":7,"file_cati":["others"],"count":3})",
       FullSuccess("[" + bin + "]", "1")},
      {"empty body: no category named", "", FullSuccess("[]", "0")},
      {"not JSON", "file_name=report", FullSuccess("[]", "0")},
  };
  // Members that are unknown or of the wrong type leave the rest of the request in force: the name
  // 7 and the numeric count 3 are dropped, while the category still selects. Without a category
  // nothing is searched, and that is a success with no rows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto reply = Post("/search", c.body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.content_type, controller::kJsonContentType);
    EXPECT_EQ(reply.body, c.reply);
  }
}

// The flag has to be the string "1"; "01" and the boolean true do not count. Several folders are
// stored with a newline between them. Asking with no folders stores an empty value and so clears
// the earlier choice.
TEST_F(SearchHandlerTest, StoresTheSearchedFoldersOnlyWhenAskedWithExactlyOne) {
  const struct {
    const char* label;
    std::string body;
    std::string stored;  // "DefaultSearchFolder" afterwards
  } cases[] = {
      {"not asked", R"({"dirs":["/a","/b"]})", "unset"},
      {"01", R"({"dirs":["/a","/b"],"dirs_for_default":"01"})", "unset"},
      {"true", R"({"dirs":["/a","/b"],"dirs_for_default":true})", "unset"},
      {"two folders", R"({"dirs":["/a","/b"],"dirs_for_default":"1"})", "/a\n/b"},
      {"no folders", R"({"dirs_for_default":"1"})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Set anew for each case, so that a value left by an earlier case cannot make a later one
    // pass. The read below uses another default, "?", which tells a missing key from an untouched
    // one.
    table_->SetConfig(config::kDefaultSearchFolder, "unset");
    EXPECT_EQ(Post("/search", c.body).status, 200);
    EXPECT_EQ(table_->GetConfig(config::kDefaultSearchFolder, "?"), c.stored);
  }
}

// A count that is a string but no number is not ignored like a count of the wrong type; it makes
// the query fail. The reply then has no envelope at all, and the request after it shows that the
// server is still working.
TEST_F(SearchHandlerTest, AnswersAFailedQueryWith500AndServesOn) {
  // A page size that is no number fails in the category query.
  const auto failed = Post("/search", R"({"file_name":"report","file_cati":["commondoc"],"count":"ten"})");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, "");
  EXPECT_EQ(Post("/search", R"({"file_name":"report","file_cati":["others"]})").status, 200);
}

class DocumentHandlerTest : public LocalApiTest {};

TEST_F(DocumentHandlerTest, RepliesTheFileWithItsTextOrTheShortFailEnvelope) {
  // The values are path, modify time, size, extension, md5, content status, duplicate flag and
  // tags.
  Add("commondoc", {"/d/a.txt", 50, 7, "txt", "0123456789abcdef0123456789abcdef", 1, 0, "red"});
  AddText("commondoc", "/d/a.txt", "hello text");
  // Unlike a search row, the document carries its text in content, together with md5, status and
  // tags, while file_cati stays empty.
  const std::string found =
      R"({"id":"/d/a.txt","internal_id":0,"FullPath":"","file_name":"a.txt","Ext":"","size":7,"content":"hello text","CreateTime":0,"modify_time":50,"IsFolder":false,"fragment":"","md5":"0123456789abcdef0123456789abcdef","duplicate":0,"content_status":1,"tags":"red","could_download":false,"could_preview":false,"file_cati":"","DupRemove":""})";
  // A file that is not found is an ordinary answer: status 200 with the fail envelope. A category
  // that names no store, whether absent, unknown or of the wrong type, gives 500 with an empty
  // body.
  const struct {
    const char* label;
    std::string body;
    int status;
    std::string reply;
  } cases[] = {
      {"indexed", R"({"file_cati":"commondoc","id":"/d/a.txt"})", 200, ShortSuccess(found)},
      {"not indexed", R"({"file_cati":"commondoc","id":"/d/missing.txt"})", 200,
       ShortFail("fail", "Document : No search  ")},
      {"other category", R"({"file_cati":"otherdoc","id":"/d/a.txt"})", 200, ShortFail("fail", "Document : No search  ")},
      {"empty body: no store named", "", 500, ""},
      {"unknown category", R"({"file_cati":"music","id":"/d/a.txt"})", 500, ""},
      {"wrong-typed category", R"({"file_cati":["commondoc"],"id":"/d/a.txt"})", 500, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto reply = Post("/document", c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.reply);
  }
}

TEST_F(DocumentHandlerTest, AnswersABrokenStoreWith500AndServesOtherRequests) {
  // Dropping the table breaks the audio store alone. The video store must still answer normally,
  // so a failed query in one store does not spread to the others.
  Store("audio").CommonRun("drop table t_file");
  EXPECT_EQ(Post("/document", R"({"file_cati":"audio","id":"/d/a.mp3"})").status, 500);
  EXPECT_EQ(Post("/document", R"({"file_cati":"video","id":"/d/a.mp4"})").body,
            ShortFail("fail", "Document : No search  "));
}

class SelectDuplicateHandlerTest : public LocalApiTest {};

// All three rows claim the same md5, but only a.txt and b.txt really have the same content. The
// listing has to judge by the files themselves and not by what the index says.
TEST_F(SelectDuplicateHandlerTest, ListsTheOtherFilesWithTheSameContent) {
  const std::string dir = dir_ + "/files";
  std::filesystem::create_directories(dir);
  quorvel::testing::WriteText(dir + "/a.txt", "same content");
  quorvel::testing::WriteText(dir + "/b.txt", "same content");
  quorvel::testing::WriteText(dir + "/c.txt", "other content");
  const std::string md5 = *fs::HashFileMd5(dir + "/a.txt");
  // c.txt gets the hash and the size of a.txt although its text differs and is 13 bytes long
  // instead of 12. If the stored md5 were enough, it would be listed as a duplicate of a.txt.
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) Add("commondoc", {dir + "/" + name, 10, 12, "txt", md5, 1, 1});

  const std::string b_row = R"({"id":")" + dir + R"(/b.txt","internal_id":0,"FullPath":"","file_name":"b.txt","Ext":"","size":12,"content":"","CreateTime":0,"modify_time":10,"IsFolder":false,"fragment":"","md5":")" +
                            md5 + R"(","duplicate":1,"content_status":1,"tags":"","could_download":false,"could_preview":false,"file_cati":"commondoc","DupRemove":""})";
  // The reference itself is left out of its own list. Without any duplicate, and also when the
  // reference no longer exists, the data is null and not an empty list as in a search.
  const struct {
    const char* label;
    std::string reference;
    std::string reply;
  } cases[] = {
      {"duplicate found", dir + "/a.txt", FullSuccess("[" + b_row + "]", "1")},
      {"reference gone", dir + "/gone.txt", FullSuccess("null", "0")},
      {"no other file with that content", dir + "/c.txt", FullSuccess("null", "0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto reply = Post("/select_duplicate",
                            R"({"id":")" + c.reference + R"(","file_cati":"commondoc","count":"10","from":"0"})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, c.reply);
  }
}

// A path the index does not hold is never read: a 1 TiB file would keep a thread hashing for
// many minutes (and this request would run past the client's time-out).
TEST_F(SelectDuplicateHandlerTest, AnswersAtOnceWithNullForAPathThatIsNotIndexed) {
  const std::string dir = dir_ + "/files";
  std::filesystem::create_directories(dir);
  const std::string huge = dir + "/huge.bin";
  const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // Sets the length without writing any data, so the file takes up next to no disk space. off_t{1}
  // makes the shift happen in the wide type; 1 << 40 would not fit an int.
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 40), 0);
  ::close(fd);
  // Puts a row into the store, so that the null replies below do not simply come from an empty
  // index.
  Add("commondoc", {dir + "/indexed.bin", 10, 12, "bin", "0123", 1, 1});

  // The last path starts with an indexed path and leads to huge.bin once its dots are folded. It
  // still counts as not indexed: neither the beginning of a path nor its folded form may stand in
  // for the id.
  for (const std::string& id : {huge, std::string("/etc/passwd"), dir + "/indexed.bin/../huge.bin"}) {
    SCOPED_TRACE(id);
    const auto reply =
        Post("/select_duplicate", R"({"id":")" + id + R"(","file_cati":"commondoc","count":"10","from":"0"})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, FullSuccess("null", "0"));
  }
}

class BusyHashingTest : public SelectDuplicateHandlerTest {
 protected:
  // The options are set before the base SetUp, so they are in place when the fixture is built.
  void SetUp() override {
    hashing_options_ = {.threads = 0, .queue = 0};  // every listing finds the threads taken
    SelectDuplicateHandlerTest::SetUp();
  }
};

TEST_F(BusyHashingTest, RefusesAListingThatCannotBeQueuedWithTheFailForm) {
  const std::string dir = dir_ + "/files";
  std::filesystem::create_directories(dir);
  quorvel::testing::WriteText(dir + "/a.txt", "same content");
  // The file exists and is indexed, so the request gets as far as needing a hashing thread, and
  // only there is it refused.
  Add("commondoc", {dir + "/a.txt", 10, 12, "txt", "x", 1, 1});
  const auto reply =
      Post("/select_duplicate", R"({"id":")" + dir + R"(/a.txt","file_cati":"commondoc","count":"10","from":"0"})");
  // Being busy is reported in the envelope, with HTTP status 200, and not as a server error.
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, FullFail(service::msg::kHashingBusy));
  // Not indexed: answered without asking for a thread.
  EXPECT_EQ(Post("/select_duplicate", R"({"id":"/etc/passwd","file_cati":"commondoc","count":"1","from":"0"})").body,
            FullSuccess("null", "0"));
}

class SearchLimitsTest : public LocalApiTest {
 protected:
  void SetUp() override {
    LocalApiTest::SetUp();
    if (HasFatalFailure()) return;
    // Five more rows than the default maximum of 1000, so that a page cut at the maximum can be
    // told from one that holds all rows.
    AddMany("others", 1005);
  }

  // The rows of a reply's data.
  static std::size_t Rows(const std::string& body) {
    const auto json = nlohmann::json::parse(body);
    // The data of a reply may be null instead of a list; that counts as no rows.
    return json["data"].is_array() ? json["data"].size() : 0;
  }
  static std::string Total(const std::string& body) { return nlohmann::json::parse(body)["meta"]["total"]; }
};

// A count above the maximum is lowered and not refused. "99999999999" does not fit 32 bits and
// must still end at 1000, "-1" does not lift the bound, and an empty count means 100. The total
// stays at 1005 throughout, because the cut affects the page and not the number of matches.
TEST_F(SearchLimitsTest, AnswersACountAboveTheMaximumWithTheMaximum) {
  const struct {
    const char* label;
    const char* count;
    std::size_t rows;
  } cases[] = {
      {"above", "99999999999", 1000}, {"no bound", "-1", 1000}, {"at", "1000", 1000}, {"below", "999", 999},
      {"default", "", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto reply = Post("/search", std::string(R"({"file_cati":["others"],"count":")") + c.count + R"("})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(Rows(reply.body), c.rows);
    EXPECT_EQ(Total(reply.body), "1005");  // one category, page full: all matches
  }
  // The maximum is a setting.
  table_->SetConfig(config::kSearchMaxCount, "7");
  EXPECT_EQ(Rows(Post("/search", R"({"file_cati":["others"],"count":"50"})").body), 7u);
  EXPECT_EQ(Rows(Post("/search", R"({"file_cati":["others"],"count":"5"})").body), 5u);
}

// n different words with the separator between them: Words(3, "|") gives w0|w1|w2. As no word
// repeats, the number of terms is n even if repeated words were merged.
std::string Words(int n, const char* separator) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? separator : "") + std::string("w") + std::to_string(i);
  return out;
}

// A JSON list of n different folders: Dirs(2) gives ["/d/0","/d/1"].
std::string Dirs(int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i ? ",\"/d/" : "\"/d/") + std::to_string(i) + "\"";
  return out + "]";
}

TEST_F(SearchLimitsTest, RefusesTooManyKeywordsOrFoldersAndNulBytesWithTheFailForm) {
  const struct {
    const char* label;
    std::string body;
    std::string reply;  // empty: a success
  } cases[] = {
      {"65 keywords", R"({"file_cati":["commondoc"],"keyword":")" + Words(65, " ") + R"("})",
       FullFail(service::msg::kTooManyTerms)},
      {"65 alternatives", R"({"file_cati":["commondoc"],"keyword":")" + Words(65, "|") + R"("})",
       FullFail(service::msg::kTooManyTerms)},
      {"65 name keywords", R"({"file_cati":["others"],"file_name":")" + Words(65, " ") + R"("})",
       FullFail(service::msg::kTooManyTerms)},
      {"400000 keywords", R"({"file_cati":["commondoc"],"keyword":")" + Words(400000, " ") + R"("})",
       FullFail(service::msg::kTooManyTerms)},
      {"65 folders", R"({"file_cati":["others"],"dirs":)" + Dirs(65) + "}", FullFail(service::msg::kTooManyDirs)},
      {"NUL in keyword", R"({"file_cati":["commondoc"],"keyword":"a\u0000b"})", FullFail(service::msg::kNulInKeyword)},
      {"NUL in name", R"({"file_cati":["others"],"file_name":"\u0000"})", FullFail(service::msg::kNulInKeyword)},
      {"64 keywords", R"({"file_cati":["commondoc"],"keyword":")" + Words(64, " ") + R"("})", FullSuccess("[]", "0")},
      {"64 folders", R"({"file_cati":["others"],"dirs":)" + Dirs(64) + "}", FullSuccess("[]", "0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto reply = Post("/search", c.body);
    // A refusal also comes with status 200, so the body alone tells it from a success.
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, c.reply);
  }
  // A refused search stores no default folders either.
  Post("/search", R"({"dirs_for_default":"1","dirs":["/x"],"keyword":"a\u0000"})");
  // The value read is the default passed in, which means that the key was never written. The
  // limits are therefore checked before the folders are stored.
  EXPECT_EQ(table_->GetConfig(config::kDefaultSearchFolder, "unset"), "unset");
}

}  // namespace
}  // namespace quorvel::server::local
