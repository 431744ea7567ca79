// The six handlers, each within the caller's folders: search, document, download, preview and
// upload refuse paths outside them, with "..", through a link, or in a sibling with the same
// prefix.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "server/lan/controller/messages.h"
#include "server/lan/lan_fixture.h"

namespace quorvel::server::lan::testing {
namespace {

namespace cmsg = controller::msg;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Builds one tree for all handler tests: share is Bob's, share2 is Carol's, and private belongs to
// no user. The name share2 begins with the whole path of share, so a check that compares prefixes
// without a separator would let Bob into it.
class HandlersTest : public LanServerTest {
 protected:
  void SetUp() override {
    LanServerTest::SetUp();
    if (HasFatalFailure()) return;
    share_ = Folder("share");
    File("share/report.txt", "quarterly report");
    File("share/sub/report-b.txt", "second report");
    File("share2/report-c.txt", "sibling report");
    File("private/report-secret.txt", "secret report");
    // The link lies inside Bob's folder and leads out of it, so a check of the path text alone
    // would accept it.
    std::filesystem::create_symlink(root_ + "/private/report-secret.txt", share_ + "/report-link.txt");
    // Files outside the share are indexed as well, so a refusal cannot come from a missing row.
    for (const char* rel : {"share/report.txt", "share/sub/report-b.txt", "share2/report-c.txt",
                            "private/report-secret.txt", "share/report-link.txt"})
      Add("commondoc", service::testing::Row(root_ + "/" + rel, 1000, 10, "txt"));
    // Only this file has text in the store, and that is what the document test reads back.
    AddText("commondoc", share_ + "/report.txt", "quarterly report");
    // Bob searches and opens the share; the sibling share2 is Carol's.
    ASSERT_TRUE(permits_.AddPermit({"Bob", "bob", "pw", share_, true, true, true, false}));
    ASSERT_TRUE(permits_.AddPermit({"Carol", "carol", "pw2", root_ + "/share2", true, false, false, false}));
  }

  Reply AsBob(const std::string& uri, const std::string& body) const { return Post(uri, body, "bob", "pw"); }
  // The path goes into the query without encoding, so a name with characters such as & or % would
  // not arrive as given.
  Reply Preview(const std::string& path, const std::string& user = "bob", const std::string& password = "pw") const {
    return Send(Call{"GET", "/remote/preview_image?filename=" + path, "", As(user, password), false});
  }
  static std::string DocReq(const std::string& id) {
    return nlohmann::json{{"file_cati", "commondoc"}, {"id", id}}.dump();
  }

  std::string share_;
};

TEST_F(HandlersTest, PingTellsWhatTheCallerMayDo) {
  EXPECT_EQ(Json(Post("/remote/ping", "", "carol", "pw2"))["data"], (nlohmann::json{{"search", true}, {"upload", false}}));
  // An upload folder deleted from disk still counts here.
  ASSERT_TRUE(permits_.AddPermit({"", "carol", "", root_ + "/gone", false, false, false, true}));
  // The second AddPermit has an empty name and password but a known username. It adds a folder to
  // Carol's rights and leaves her password alone: pw2 still admits her, and upload turns true.
  EXPECT_EQ(Json(Post("/remote/ping", "", "carol", "pw2"))["data"]["upload"], true);
}

TEST_F(HandlersTest, SearchCoversOnlyTheCallersFolders) {
  // The request asks for the private folder, yet the results below are the same as the caller's
  // own folders would give: dirs cannot widen what a caller sees.
  const std::string req =
      nlohmann::json{{"file_name", "report"}, {"file_cati", {"commondoc"}}, {"dirs", {root_ + "/private"}}}.dump();
  const nlohmann::json reply = Json(AsBob("/remote/search", req));
  std::vector<std::string> ids;
  for (const auto& f : reply["data"]) {
    ids.push_back(f["id"]);
    EXPECT_TRUE(f["could_download"]);
    EXPECT_TRUE(f["could_preview"]);
  }
  // The link is listed because its own path lies in the share, though document, download and
  // preview refuse to open it. The order of results is not fixed here.
  EXPECT_THAT(ids, UnorderedElementsAre(share_ + "/report.txt", share_ + "/sub/report-b.txt", share_ + "/report-link.txt"));
  EXPECT_EQ(reply["meta"]["status"], "success");

  const nlohmann::json carol = Json(Post("/remote/search", req, "carol", "pw2"));
  ASSERT_EQ(carol["data"].size(), 1u);
  EXPECT_EQ(carol["data"][0]["id"], root_ + "/share2/report-c.txt");
  // Carol may search but neither download nor preview, and each result carries that.
  EXPECT_FALSE(carol["data"][0]["could_download"]);
  EXPECT_FALSE(carol["data"][0]["could_preview"]);

  ASSERT_TRUE(permits_.AddPermit({"Dan", "dan", "pw3", share_, false, true, false, false}));
  // Without the search right the answer is an empty success with total "0", not a refusal.
  EXPECT_EQ(Post("/remote/search", req, "dan", "pw3").body,
            R"({"data":[],"meta":{"status":"success","code":"","total":"0","name":"success","message":"success"}})");
}

TEST_F(HandlersTest, DocumentOnlyInsideThePreviewFolders) {
  const nlohmann::json found = Json(AsBob("/remote/document", DocReq(share_ + "/report.txt")));
  EXPECT_EQ(found["data"]["content"], "quarterly report");
  EXPECT_EQ(found["meta"]["status"], "success");
  // These are, in order, a file outside, the same file through "..", the same with backslashes,
  // the sibling folder, the link, and the share folder itself. All get one text, so the reply does
  // not tell which rule applied.
  for (const std::string& id : {root_ + "/private/report-secret.txt", share_ + "/../private/report-secret.txt",
                                share_ + "\\..\\private\\report-secret.txt", root_ + "/share2/report-c.txt",
                                share_ + "/report-link.txt", share_})
    EXPECT_EQ(AsBob("/remote/document", DocReq(id)).body, Fail(cmsg::kNoRight)) << id;
  // The path lies in Bob's folder and passes the rights check, so the lookup itself fails and
  // answers differently from a refusal.
  const nlohmann::json missing = Json(AsBob("/remote/document", DocReq(share_ + "/none.txt")));
  EXPECT_EQ(missing["meta"]["name"], "fail");
  EXPECT_EQ(missing["meta"]["message"], "Document : No search  ");
}

TEST_F(HandlersTest, DownloadSendsTheFileWithItsNameEncoded) {
  const Reply whole = AsBob("/remote/download", DocReq(share_ + "/report.txt"));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, "quarterly report");
  EXPECT_EQ(whole.content_type, "application/octet-stream");

  // A plain session is used here because the Range header has to be sent and the reply's headers
  // read.
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port_));
  Poco::Net::HTTPRequest request("POST", "/remote/download", Poco::Net::HTTPMessage::HTTP_1_1);
  request.set("Username", "bob");
  request.set("Password", "pw");
  // The text "quarterly report" has 16 bytes and offset 10 is the r of "report". The part
  // therefore runs from 10 to 15, six bytes of 16.
  request.set("Range", "bytes=10-");
  const std::string body = DocReq(share_ + "/report.txt");
  request.setContentLength64(static_cast<Poco::Int64>(body.size()));
  session.sendRequest(request) << body;
  Poco::Net::HTTPResponse response;
  std::string part;
  // The reply has to be read to its end before the session can carry the second request.
  Poco::StreamCopier::copyToString(session.receiveResponse(response), part);
  EXPECT_EQ(response.getStatus(), 206);
  EXPECT_EQ(part, "report");
  EXPECT_EQ(response.get("Content-Range"), "bytes 10-15/16");

  // The name holds a quote and a line break followed by what looks like a header; all of these are
  // legal in a Linux file name.
  const std::string odd = File("share/a\"b\r\nX-Evil: 1;.txt", "odd");
  // Download looks a file up in the index first, so without a row this would end as not indexed.
  Add("commondoc", service::testing::Row(odd, 1000, 3, "txt"));
  Poco::Net::HTTPRequest odd_request("POST", "/remote/download", Poco::Net::HTTPMessage::HTTP_1_1);
  odd_request.set("Username", "bob");
  odd_request.set("Password", "pw");
  const std::string odd_body = DocReq(odd);
  odd_request.setContentLength64(static_cast<Poco::Int64>(odd_body.size()));
  session.sendRequest(odd_request) << odd_body;
  Poco::Net::HTTPResponse odd_response;
  std::string odd_bytes;
  Poco::StreamCopier::copyToString(session.receiveResponse(odd_response), odd_bytes);
  EXPECT_EQ(odd_bytes, "odd");
  // The line break in the name must not end the header line and start a new one.
  EXPECT_FALSE(odd_response.has("X-Evil"));
  // The plain name puts _ for the quote, the CR and the LF, so a"b CR LF X becomes a_b__X. The
  // second form keeps the exact name in percent codes: %22 for the quote, %0D%0A for the line
  // break.
  EXPECT_EQ(odd_response.get("Content-Disposition"),
            "attachment; filename=\"a_b__X-Evil: 1;.txt\"; filename*=UTF-8''a%22b%0D%0AX-Evil%3A%201%3B.txt");
}

TEST_F(HandlersTest, DownloadRefusals) {
  struct Case {
    std::string id;
    int status;
    std::string body;
  };
  Folder("share/folder");
  Add("commondoc", service::testing::Row(share_ + "/folder", 1000, 0, "999"));
  // Has a row but no file on disk, which takes the request past the index lookup and lets it fail
  // at the file itself.
  Add("commondoc", service::testing::Row(share_ + "/vanished.txt", 1000, 0, "txt"));
  // The cases follow the order of the checks. Rights come first and answer 404; then come the
  // index, the file on disk and its kind, which answer 200 with a failure body. The file
  // unindexed.txt does not exist either, and still gets the index message.
  const Case cases[] = {
      {root_ + "/private/report-secret.txt", 404, Fail(cmsg::kNoRight)},
      {share_ + "/../private/report-secret.txt", 404, Fail(cmsg::kNoRight)},
      {share_ + "/report-link.txt", 404, Fail(cmsg::kNoRight)},  // a link out of the share
      {root_ + "/share2/report-c.txt", 404, Fail(cmsg::kNoRight)},
      {share_ + "/unindexed.txt", 200, Fail(cmsg::kNotIndexed)},
      {share_ + "/vanished.txt", 200, Fail(cmsg::kStatFailed)},
      {share_ + "/folder", 200, Fail(cmsg::kIsFolder)},
  };
  for (const Case& c : cases) {
    const Reply reply = AsBob("/remote/download", DocReq(c.id));
    EXPECT_EQ(reply.status, c.status) << c.id;
    EXPECT_EQ(reply.body, c.body) << c.id;
  }
}

TEST_F(HandlersTest, PreviewThumbnailsImagesAndSendsSmallFilesAsTheyAre) {
  File("share/pic.png", "PNG-image-bytes");
  const Reply thumb = Preview(share_ + "/pic.png");
  EXPECT_EQ(thumb.status, 200);
  EXPECT_EQ(thumb.content_type, "image/png");
  EXPECT_EQ(thumb.body, "thumb of 15");

  File("share/note.txt", std::string(1000, 'n'));
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port_));
  Poco::Net::HTTPRequest request("GET", "/remote/preview_image?filename=" + share_ + "/note.txt",
                                 Poco::Net::HTTPMessage::HTTP_1_1);
  request.set("Username", "bob");
  request.set("Password", "pw");
  session.sendRequest(request);
  Poco::Net::HTTPResponse response;
  std::string raw;
  Poco::StreamCopier::copyToString(session.receiveResponse(response), raw);
  EXPECT_EQ(response.getStatus(), 200);
  EXPECT_EQ(raw, std::string(1000, 'n'));
  // Raw files come from other people's folders and may open in a browser. This header keeps it
  // from guessing another type, and the sandbox policy below restricts what the content may do.
  EXPECT_EQ(response.get("X-Content-Type-Options"), "nosniff");
  EXPECT_THAT(response.get("Content-Security-Policy"), HasSubstr("sandbox"));

  // Neither an image nor small enough to be sent raw, so the thumbnailer's own error text is added
  // to the message.
  File("share/big.txt", std::string(300000, 'b'));
  const Reply big = Preview(share_ + "/big.txt");
  EXPECT_EQ(big.status, 404);
  EXPECT_EQ(big.body, Fail(cmsg::kFileError, std::string(cmsg::kFileError) + "unknown image format"));
}

TEST_F(HandlersTest, PreviewRefusals) {
  const std::string at_limit = File("share/limit.png", "PNG");
  ASSERT_EQ(::truncate(at_limit.c_str(), 31457280), 0);
  EXPECT_EQ(Preview(at_limit).status, 200);
  const std::string over = File("share/over.png", "PNG");
  ASSERT_EQ(::truncate(over.c_str(), 31457281), 0);
  EXPECT_EQ(Preview(over).body, Fail(cmsg::kTooLarge));

  File("private/x.png", "PNG");
  struct Case {
    std::string name;
    std::string body;
  };
  // Unlike download, preview answers 404 for a folder and a missing file too. The message for the
  // missing file is made of the path, the fixed text and the system's error text.
  const Case cases[] = {
      {share_ + "/../private/x.png", Fail(cmsg::kNoRight)},
      {share_ + "\\..\\private\\x.png", Fail(cmsg::kNoRight)},
      {share_ + "/report-link.txt", Fail(cmsg::kNoRight)},
      {root_ + "/share2/report-c.txt", Fail(cmsg::kNoRight)},
      {share_ + "/sub", Fail(cmsg::kIsFolder)},
      {share_ + "/none.png",
       Fail(cmsg::kStatFailed, share_ + "/none.png" + cmsg::kStatFailed + "No such file or directory")},
  };
  for (const Case& c : cases) {
    const Reply reply = Preview(c.name);
    EXPECT_EQ(reply.status, 404) << c.name;
    EXPECT_EQ(reply.body, c.body) << c.name;
  }
}

// Adds Eve, who has only the upload right, and only for inbox. Bob stays available as a user
// without any upload folder.
class UploadTest : public HandlersTest {
 protected:
  void SetUp() override {
    HandlersTest::SetUp();
    if (HasFatalFailure()) return;
    upload_ = Folder("inbox");
    ASSERT_TRUE(permits_.AddPermit({"Eve", "eve", "pw4", upload_, false, false, false, true}));
  }
  // Writes the multipart body by hand so that the filename reaches the server exactly as given,
  // with its slashes, backslashes and dots. An ordinary field named note comes before the file, so
  // the handler has to pass over a part that is no file.
  Reply Upload(const std::string& filename, const std::string& content, const std::string& field = "file") const {
    const std::string boundary = "----quorvel-test-boundary";
    // Each part opens with two dashes and the boundary, and the closing line has two more dashes
    // at its end. The line break before that closing line belongs to the boundary, not to the
    // content.
    const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n" +
                             "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field +
                             "\"; filename=\"" + filename + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
                             content + "\r\n--" + boundary + "--\r\n";
    return Send(Call{"POST", "/remote/upload", body,
                     {{"Username", "eve"}, {"Password", "pw4"}, {"Content-Type", "multipart/form-data; boundary=" + boundary}},
                     false});
  }
  std::string upload_;
};

TEST_F(UploadTest, StoresANewFileInTheUploadFolderOnly) {
  // Only the last component of the sent name is used, with backslash as well as slash taken as a
  // separator.
  const Reply stored = Upload("..\\..\\report.doc", "new bytes");
  EXPECT_EQ(stored.status, 200);
  EXPECT_EQ(stored.body, R"({"data":{},"meta":{"status":"success","code":"","total":"","name":"","message":""}})");
  EXPECT_EQ(quorvel::testing::ReadText(upload_ + "/report.doc"), "new bytes");
  // The upload callback receives the final path, once for the stored file.
  EXPECT_THAT(uploaded_, ElementsAre(upload_ + "/report.doc"));
  EXPECT_EQ(Upload("../../../x/y.doc", "z").status, 200);
  EXPECT_TRUE(std::filesystem::exists(upload_ + "/y.doc"));
}

TEST_F(UploadTest, OfTwoUploadsOfOneNameAtOnceExactlyOneIsStored) {
  // 4 MiB each, to give the two uploads time to overlap. Every byte differs between them, so a
  // mixture of both would be noticed.
  const std::string big_a(4 << 20, 'a'), big_b(4 << 20, 'b');
  auto first = std::async(std::launch::async, [&] { return Upload("same.bin", big_a); });
  auto second = std::async(std::launch::async, [&] { return Upload("same.bin", big_b); });
  const Reply a = first.get(), b = second.get();
  // Each comparison counts as 0 or 1, so the sum is 1 when exactly one upload succeeded, whichever
  // it was.
  EXPECT_EQ((a.status == 200) + (b.status == 200), 1) << a.body << b.body;
  const Reply& refused = a.status == 200 ? b : a;
  EXPECT_EQ(refused.body, Fail(cmsg::kFileExists));
  const std::string stored = quorvel::testing::ReadText(upload_ + "/same.bin");
  // The stored file must be one upload as a whole: the refused one may neither shorten it nor
  // write into it.
  EXPECT_TRUE(stored == big_a || stored == big_b) << "mixed or cut: " << stored.size() << " bytes";
}

TEST_F(UploadTest, NeverReplacesAnythingAndNeverFollowsALink) {
  File("inbox/kept.doc", "original");
  EXPECT_EQ(Upload("kept.doc", "other").body, Fail(cmsg::kFileExists));
  EXPECT_EQ(quorvel::testing::ReadText(upload_ + "/kept.doc"), "original");

  // The target does not exist, so opening the link for writing in the usual way would create a
  // file in private.
  std::filesystem::create_symlink(root_ + "/private/planted.txt", upload_ + "/planted.txt");
  EXPECT_EQ(Upload("planted.txt", "through the link").status, 404);
  EXPECT_FALSE(std::filesystem::exists(root_ + "/private/planted.txt"));

  // The file part must be named "file"; under another field name it does not count as an upload.
  EXPECT_EQ(Upload("x.doc", "bytes", "other").body, Fail(cmsg::kUploadFailed));
  // The name ".." leaves no usable file name once its folders are dropped.
  EXPECT_EQ(Upload("..", "bytes").body, Fail(cmsg::kUploadFailed));
  // None of the refused uploads may have reached the callback.
  EXPECT_TRUE(uploaded_.empty());

  std::filesystem::remove_all(upload_);
  // The permit is still there but its folder is gone, and upload refuses, whereas ping goes on
  // reporting the right for a deleted folder.
  EXPECT_EQ(Upload("late.doc", "bytes").body, Fail(cmsg::kNoRight));
  // Bob has no upload folder at all.
  EXPECT_EQ(Post("/remote/upload", "", "bob", "pw").body, Fail(cmsg::kNoRight));
}

}  // namespace
}  // namespace quorvel::server::lan::testing
