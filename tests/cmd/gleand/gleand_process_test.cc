// The built gleand as a child process, reached over real HTTP on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <nlohmann/json.hpp>

#include "extract/encode/charset_bytes.h"
#include "platform/process.h"
#include "support/scratch_dir.h"
#include "util/http/http_client.h"
#include "support/eventually.h"

namespace {

namespace fs = std::filesystem;
using quorvel::platform::ChildProcess;
using quorvel::platform::ChildSpec;
using quorvel::platform::StdStream;
using quorvel::testing::Eventually;
using quorvel::testing::ReadText;
using quorvel::testing::Reply;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;
using ::testing::HasSubstr;

Reply Send(int port, const std::string& method, const std::string& uri, const std::string& body,
           bool chunked = false) {
  return quorvel::testing::Send(port, quorvel::testing::Call{method, uri, body, {}, chunked});
}

// One gleand started as the service's starter would, in a scratch folder that is also its
// working folder.
class Gleand {
 public:
  // Starts the program and throws if that fails. The default port file is added only when the
  // arguments do not hold "-app_port_file" as a word of its own; a test that passes its own path
  // must therefore give option and path as two arguments.
  explicit Gleand(const ScratchDir& dir, std::vector<std::string> args = {}) : dir_(dir) {
    ChildSpec spec;
    spec.argv = {GLEAND_PROGRAM, "-app_log_path", dir / "log/gleand_log"};
    if (std::find(args.begin(), args.end(), "-app_port_file") == args.end())
      args.insert(args.end(), {"-app_port_file", PortFile()});
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.working_folder = dir.path();
    spec.in = StdStream::Null();
    spec.out = StdStream::AppendTo(dir / "stdout");
    auto child = ChildProcess::Start(spec);
    if (!child) throw std::runtime_error(child.error().text);
    child_ = *child;
  }
  // Ends the child even when a test stops early at a failed assertion, so no gleand keeps its port
  // after its test.
  ~Gleand() { child_->Kill(); }

  std::string PortFile() const { return dir_ / "gleand_port"; }
  ChildProcess& Process() { return *child_; }
  std::string Stdout() const { return ReadText(dir_ / "stdout"); }

  // The port from the PortFile, once it has been written.
  int Port() {
    // Zero means not known yet. Waiting also ends when the child does, so a gleand that dies at
    // the start gives 0 from the empty file instead of using up the whole wait.
    if (port_ == 0) {
      EXPECT_TRUE(Eventually([&] { return !ReadText(PortFile()).empty() || !child_->Running(); }));
      port_ = std::atoi(ReadText(PortFile()).c_str());
    }
    return port_;
  }

  Reply Extract(const std::string& body) { return Send(Port(), "POST", "/extract", body); }

 private:
  // Only a reference: the ScratchDir must outlive this object, so tests declare it first.
  const ScratchDir& dir_;
  std::shared_ptr<ChildProcess> child_;
  int port_ = 0;
};

std::string PathBody(const std::string& path) { return nlohmann::json{{"path", path}}.dump(); }

const std::string kChinese = "文档搜索服务在本机上查找文件的名称和内容。春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。";

// Failures also come with HTTP status 200; only "status" and "error_info" in the body tell them
// apart. All cases go to one process, so a failed request must not disturb the next. The utf8 case
// shows how white space is treated: "\r\n" becomes two blanks and a tab becomes one.
TEST(GleandProcess, AnswersEveryExtractionWithStatus200AndAnExtractRes) {
  ScratchDir dir;
  WriteText(dir / "utf8.txt", "first line\r\nsecond\tline " + kChinese);
  WriteText(dir / "gbk.txt", quorvel::extract::testing::FromUtf8(kChinese + "\r\n" + kChinese, "GBK"));
  WriteText(dir / "empty.txt", "");
  // The error for an empty path, hence nothing between "open " and the colon. Both a body without
  // a path and one that is not JSON end up here.
  const std::string no_file = std::string("open : ") + std::strerror(ENOENT);

  struct Case {
    const char* label;
    std::string body;
    std::string reply;
  } cases[] = {
      {"utf8", PathBody(dir / "utf8.txt"),
       nlohmann::ordered_json{{"str", "first line  second line " + kChinese}, {"status", 0}, {"error_info", ""}}.dump()},
      {"gbk", PathBody(dir / "gbk.txt"),
       nlohmann::ordered_json{{"str", kChinese + "  " + kChinese}, {"status", 0}, {"error_info", ""}}.dump()},
      {"key_in_other_case", R"({"PATH":")" + dir / "empty.txt" + R"(","other":1})",
       R"({"str":"","status":0,"error_info":""})"},
      {"empty_object", "{}", R"({"str":"","status":1,"error_info":")" + no_file + R"("})"},
      {"not_json", "this is not json", R"({"str":"","status":1,"error_info":")" + no_file + R"("})"},
      {"missing_file", PathBody(dir / "missing.txt"),
       nlohmann::ordered_json{{"str", ""}, {"status", 1},
                              {"error_info", "open " + dir / "missing.txt" + ": " + std::strerror(ENOENT)}}.dump()},
  };

  Gleand gleand(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Reply reply = gleand.Extract(c.body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.content_type, "application/json; charset=utf-8");
    EXPECT_EQ(reply.body, c.reply);
  }

  // The log holds each request's path, and the request log goes to standard output.
  std::string all_log;
  // rfind with position 0 tests for a prefix: it can only match at the start of the name.
  for (const auto& e : fs::directory_iterator(dir / "log"))
    if (e.path().filename().string().rfind("gleand_log_all.", 0) == 0) all_log += ReadText(e.path());
  EXPECT_THAT(all_log, HasSubstr("path:" + dir / "utf8.txt"));
  EXPECT_THAT(gleand.Stdout(), HasSubstr("| 200 |"));
}

TEST(GleandProcess, RefusesOversizedBodiesAndServesOn) {
  ScratchDir dir;
  WriteText(dir / "a.txt", "still here");
  Gleand gleand(dir);
  // The path alone is 2 << 20 = 2,097,152 bytes long.
  const std::string huge = R"({"path":")" + std::string(2 << 20, 'x') + R"("})";
  // A body with a length announces its size in the header, while a chunked one reveals it only as
  // the pieces arrive, so both ways of noticing the limit are covered.
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "with length");
    Reply reply;
    // A connection broken off before the reply is read shows up as a Poco exception. Catching it
    // reports the cause for this kind of body and ends the test.
    try {
      reply = Send(gleand.Port(), "POST", "/extract", huge, chunked);
    } catch (const Poco::Exception& e) {
      FAIL() << e.displayText();
    }
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"str":"","status":1,"error_info":"request body too large"})");
  }
  // The same process must still extract a normal file after both refusals.
  EXPECT_EQ(gleand.Extract(PathBody(dir / "a.txt")).body, R"({"str":"still here","status":0,"error_info":""})");
}

TEST(GleandProcess, LongTextsComeBackWholeOneAfterAnotherOnOneConnection) {
  ScratchDir dir;
  std::string text;
  // Builds just over a million bytes. The quotes need escaping in JSON, so the reply is longer
  // than the text, and a length taken from the unescaped text would be wrong.
  for (int i = 0; text.size() < 1000000; ++i) text += "word" + std::to_string(i) + " 季度 \"quoted\" ";
  WriteText(dir / "long.txt", text);
  WriteText(dir / "short.txt", "short text");
  Gleand gleand(dir);
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(gleand.Port()));
  session.setKeepAlive(true);
  for (const char* name : {"long.txt", "short.txt", "long.txt"}) {
    SCOPED_TRACE(name);
    // A reply longer or shorter than its length would spoil the next one on the connection.
    const Reply reply = quorvel::testing::Send(session, {"POST", "/extract", PathBody(dir / name), {}, false});
    const auto res = nlohmann::json::parse(reply.body);
    EXPECT_EQ(res["status"], 0);
    // Turning one side into a std::string makes this a comparison of characters; two const char
    // pointers would be compared by address.
    EXPECT_EQ(res["str"], name == std::string("short.txt") ? "short text" : text);
  }
}

// Only POST to exactly "/extract" is served: another method on that path and a longer path that
// begins with it both get 404.
TEST(GleandProcess, AnswersOtherRoutesAndMethodsNotFound) {
  ScratchDir dir;
  Gleand gleand(dir);
  const struct {
    const char* method;
    const char* uri;
  } requests[] = {{"GET", "/extract"}, {"POST", "/other"}, {"PUT", "/extract"}, {"POST", "/extract/x"}};
  for (const auto& r : requests) {
    const Reply reply = Send(gleand.Port(), r.method, r.uri, "{}");
    EXPECT_EQ(reply.status, 404) << r.method << " " << r.uri;
  }
}

TEST(GleandProcess, TakesTheNextPortWhenTheFirstIsTaken) {
  // Holds 127.0.0.1:21003 unless another process already listens there; either way it is taken.
  // Bound as gleand binds, so that connections of an earlier run in TIME_WAIT do not stop it.
  Poco::Net::ServerSocket holder;
  bool held = false;
  try {
    // If the port is already in use, bind or listen throws and held stays false. The test then
    // goes on with the weaker check that the port lies in the range.
    holder.bind(Poco::Net::SocketAddress("127.0.0.1", 21003), /*reuseAddress=*/true, /*reusePort=*/false);
    holder.listen();
    held = true;
  } catch (const Poco::Exception&) {
  }
  ScratchDir dir;
  WriteText(dir / "a.txt", "x");
  Gleand gleand(dir);
  const int port = gleand.Port();
  // Held by another test's gleand instead, the port may be free again by now: only our own hold
  // says that 21003 stayed taken.
  if (held) EXPECT_GT(port, 21003);
  EXPECT_GE(port, 21003);
  EXPECT_LE(port, 31003);
  // The file is compared byte for byte, since a reader takes its whole content as the number.
  EXPECT_EQ(ReadText(gleand.PortFile()), std::to_string(port)) << "digits only, no line end";
  EXPECT_EQ(gleand.Extract(PathBody(dir / "a.txt")).body, R"({"str":"x","status":0,"error_info":""})");
}

TEST(GleandProcess, EndsWhenItsParentIsGone) {
  // An ended parent that nobody has reaped yet (a zombie) is gone too, though kill(pid, 0) finds it.
  for (bool reaped : {true, false}) {
    SCOPED_TRACE(reaped ? "reaped parent" : "zombie parent");
    ScratchDir dir;
    ChildSpec sleeper;
    sleeper.argv = {"/bin/sleep", "300"};
    auto parent = ChildProcess::Start(sleeper);
    ASSERT_TRUE(parent);

    // The sleeper stands in for the parent, because the real parent is this test process, which
    // has to live on to watch.
    Gleand gleand(dir, {"-ppid", std::to_string((*parent)->Pid())});
    // A port above 0 shows that gleand got through its start while the sleeper was alive, so its
    // later end is not a failed start.
    ASSERT_GT(gleand.Port(), 0);
    EXPECT_TRUE(gleand.Process().Running());

    if (reaped) {
      (*parent)->Kill();
    } else {
      ::kill((*parent)->Pid(), SIGKILL);  // the handle keeps the ended child unreaped
      // Waits until the sleeper has really ended, so that gleand faces a zombie and not a process
      // about to die.
      ASSERT_TRUE(Eventually([&] { return !(*parent)->Running(); }));
    }
    ASSERT_TRUE(Eventually([&] { return !gleand.Process().Running(); })) << "gleand outlived its parent";
    // Exit status 0 shows that gleand ended by itself in good order and was not killed.
    EXPECT_EQ(gleand.Process().Wait(), 0);
    (*parent)->Kill();
  }
}

TEST(GleandProcess, SaysWriteFailAndServesOnWhenThePortFileCannotBeWritten) {
  ScratchDir dir;
  Gleand gleand(dir, {"-app_port_file", dir / "missing-folder/gleand_port"});
  // Watches standard output instead of calling Port(), which would wait for a default port file
  // that this gleand was not told to write. Waiting for the line end makes sure the whole message
  // is there before it is compared.
  ASSERT_TRUE(Eventually([&] { return gleand.Stdout().find('\n') != std::string::npos; }));
  EXPECT_EQ(gleand.Stdout(), "write fail\n");
  EXPECT_TRUE(gleand.Process().Running());
}

}  // namespace
