// The clients of gleand and vellumd against the fake service as a real child process over real
// HTTP on 127.0.0.1.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>

#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "extract/remote/client/port_reservations.h"
#include "extract/remote/client/ports.h"
#include "extract/remote/otherdoc/messages.h"
#include "extract/remote/otherdoc/otherdoc.h"
#include "extract/remote/pdf/pdf.h"
#include "extract/remote/remote.h"
#include "extract/remote/service_fixture.h"
#include "platform/children.h"
#include "platform/process.h"
#include "support/installed.h"
#include "util/log/log.h"

namespace quorvel::extract::remote {
namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;
using quorvel::testing::Eventually;
using quorvel::testing::FakeClock;
using quorvel::testing::FakeControl;
using quorvel::testing::ScratchInstall;

constexpr const char* kOk = R"({"str":"text of the file","status":0,"error_info":""})";

// Gives 0 when no child is registered under the role. A test that passes the result to kill must
// first be sure that the child runs, since kill with PID 0 signals the whole process group.
int RegisteredPid(const char* role) {
  auto child = platform::GetChild(role);
  return child ? child->Pid() : 0;
}

// Puts the fake service in a scratch install under the name gleand, so the client starts it as it
// would the real program. Each test begins with a good reply and changes behaviour or reply as
// needed.
class GleandClientTest : public ::testing::Test {
 protected:
  GleandClientTest() {
    install_.Link("gleand", FAKE_SERVICE);
    control_.Reply(kOk);
  }
  otherdoc::Options Options() { return otherdoc::Options{install_.Bin()}; }

  ScratchInstall install_;
  // Must stay below install_, because members are built in order of declaration and this one needs
  // the install's folder.
  FakeControl control_{install_.Bin()};
};

// Answers every request with a text that tells it apart from the fake service.
class StaleServer {
 public:
  // The HTTP server takes ownership of the factory and the parameters, so neither is deleted here.
  StaleServer() : server_(new Factory, MakeSocket(), new Poco::Net::HTTPServerParams) { server_.start(); }
  ~StaleServer() { server_.stopAll(true); }
  int Port() const { return server_.port(); }

 private:
  struct Handler : Poco::Net::HTTPRequestHandler {
    void handleRequest(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& resp) override {
      resp.send() << R"({"str":"stale","status":0})";
    }
  };
  struct Factory : Poco::Net::HTTPRequestHandlerFactory {
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
      // The server deletes the handler once the request is done.
      return new Handler;
    }
  };
  static Poco::Net::ServerSocket MakeSocket() {
    Poco::Net::ServerSocket s;
    // Port 0 lets the system pick a free port, which Port() reports afterwards.
    s.bind(Poco::Net::SocketAddress("127.0.0.1", 0), false, false);
    s.listen();
    return s;
  }
  Poco::Net::HTTPServer server_;
};

// The port file left in place names a server that really answers. A client that trusted it would
// get the text "stale" instead of failing, so the checks on text and port both tell the two apart.
TEST_F(GleandClientTest, StartsWithItsCommandLineAndNeverUsesAStalePortFile) {
  StaleServer stale;
  std::filesystem::create_directories(install_.Path("config"));
  quorvel::testing::WriteText(install_.Path("config/gleand_port"), std::to_string(stale.Port()));

  otherdoc::Client client(Options());
  const auto r = client.Extract("/docs/a.txt");
  EXPECT_EQ(r.code, ExtractOk) << r.error;
  EXPECT_EQ(r.text, "text of the file");
  EXPECT_NE(client.Port(), stale.Port());
  // The started program has replaced the old content with its own port.
  EXPECT_EQ(quorvel::testing::ReadText(install_.Path("config/gleand_port")), std::to_string(client.Port()));
  EXPECT_THAT(control_.Requests(), ::testing::ElementsAre(R"({"path":"/docs/a.txt"})"));

  // Linux lists the arguments here with a NUL after each, so comparing the whole string pins their
  // number, order and spelling.
  const std::string cmdline = quorvel::testing::ReadText("/proc/" + std::to_string(RegisteredPid("gleand")) + "/cmdline");
  std::string expected;
  for (const std::string& a : {install_.Bin() + "/gleand", std::string("-ppid"), std::to_string(::getpid()),
                               std::string("-app_log_path"), install_.Path("log/gleand_log"), std::string("-app_port_file"),
                               install_.Path("config/gleand_port")})
    expected += a + '\0';
  EXPECT_EQ(cmdline, expected);
}

// The first call fails without using up the wait, because the client notices that the child has
// ended. The failure does not stick: the same client starts the program again on the next call,
// hence two starts.
TEST_F(GleandClientTest, AProgramThatEndsWithoutPortFileFailsAtOnceAndIsTriedAgain) {
  control_.Behaviour("exit");
  FakeClock clock;
  auto options = Options();
  options.clock = &clock;
  otherdoc::Client client(options);

  const auto r = client.Extract("/docs/a.txt");
  EXPECT_EQ(r.code, ExtractTransportError);
  EXPECT_THAT(r.error, HasSubstr("ended before it wrote its port file"));
  // The fake clock records how long the client slept, so the test can check the wait without
  // spending it.
  EXPECT_LT(clock.Slept(), options.port_file_wait);

  control_.Behaviour("serve");
  EXPECT_EQ(client.Extract("/docs/a.txt").code, ExtractOk);
  EXPECT_THAT(control_.Starts(), SizeIs(2));
}

// Here the child stays alive but writes nothing, so only the time limit can end the wait. The
// client must then kill the child and drop its registration, or a useless process would be left
// behind.
TEST_F(GleandClientTest, TheWaitForThePortFileIsBoundedAndKillsTheSilentProgram) {
  control_.Behaviour("silent");
  FakeClock clock;
  auto options = Options();
  options.clock = &clock;
  otherdoc::Client client(options);

  const auto r = client.Extract("/docs/a.txt");
  EXPECT_EQ(r.code, ExtractTransportError);
  EXPECT_THAT(r.error, HasSubstr("wrote no port file"));
  EXPECT_GE(clock.Slept(), options.port_file_wait);
  // An assertion rather than an expectation, since the next line reads the first entry, which is
  // the PID the fake service wrote at its start.
  ASSERT_THAT(control_.Starts(), SizeIs(1));
  const int pid = std::stoi(control_.Starts()[0]);
  // Polled, as a killed process may take a moment to disappear.
  EXPECT_TRUE(Eventually([&] { return !platform::ProcessExists(pid); }));
  EXPECT_EQ(platform::GetChild("gleand"), nullptr);
}

// The debug log of this process goes to a scratch prefix while this lives.
class LogCapture {
 public:
  explicit LogCapture(std::string prefix) : prefix_(std::move(prefix)) { log::InitLog(prefix_, true, false); }
  // Later entries go to the build folder, never into a scratch folder that is removed.
  ~LogCapture() { log::InitLog(quorvel::testing::kBuild + "/Testing/log/extract_remote_test", true, false); }

  // The entries of the all-files that contain text.
  int Count(const std::string& text) const {
    const std::filesystem::path prefix(prefix_);
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(prefix.parent_path())) {
      // Keeps only names that begin with the prefix and "_all.", for example "wait1000_all.", so
      // the logs of other cases in the same folder are not counted.
      if (e.path().filename().string().rfind(prefix.filename().string() + "_all.", 0) != 0) continue;
      // Counts lines, not occurrences: a line that holds the text twice adds one.
      for (const std::string& line : quorvel::testing::Lines(e.path())) n += line.find(text) != std::string::npos;
    }
    return n;
  }

 private:
  const std::string prefix_;
};

// With a wait of 1000 ms the only entry comes at 0. With 2500 ms entries come at 0, 1000 and 2000,
// which makes three.
TEST_F(GleandClientTest, LogsPortSleepOncePerSecondOfWaitingHoweverOftenItLooks) {
  control_.Behaviour("silent");
  struct Case {
    std::chrono::milliseconds wait;
    int entries;  // one before each second of waiting, the first at once
  };
  for (const Case c : {Case{std::chrono::milliseconds(1000), 1}, Case{std::chrono::milliseconds(2500), 3}}) {
    SCOPED_TRACE(c.wait.count());
    FakeClock clock;
    auto options = Options();
    options.clock = &clock;
    options.port_file_wait = c.wait;
    otherdoc::Client client(options);
    // Built after the client and so destroyed before it: logging has left the scratch folder by
    // the time the client shuts down. The wait in the name gives each case its own files.
    const LogCapture log(install_.Path("log/wait" + std::to_string(c.wait.count())));

    EXPECT_EQ(client.Extract("/docs/a.txt").code, ExtractTransportError);
    EXPECT_EQ(log.Count(otherdoc::msg::kPortSleep), c.entries);
  }
}

// The file that meets the broken connection is reported as failed and not retried, but the restart
// happens within that same call. The third file therefore finds a running service, and the number
// of starts stays at two.
TEST_F(GleandClientTest, ATransportFailureRestartsTheServiceForTheNextFile) {
  otherdoc::Client client(Options());
  ASSERT_EQ(client.Extract("/docs/a.txt").code, ExtractOk);
  const int first = RegisteredPid("gleand");

  control_.Reply("!close");
  const auto failed = client.Extract("/docs/b.txt");
  EXPECT_EQ(failed.code, ExtractTransportError);
  EXPECT_EQ(failed.text, "");
  EXPECT_FALSE(failed.error.empty());
  EXPECT_NE(RegisteredPid("gleand"), first);
  // Checked without polling: the old process must be gone by the time the failed call returns.
  EXPECT_FALSE(platform::ProcessExists(first));

  // The fake service reads its reply for each request, so the replacement picks this up without
  // another start.
  control_.Reply(kOk);
  EXPECT_EQ(client.Extract("/docs/c.txt").code, ExtractOk);
  EXPECT_THAT(control_.Starts(), SizeIs(2));
}

class VellumdClientTest : public ::testing::Test {
 protected:
  VellumdClientTest() {
    install_.Link("vellumd", FAKE_SERVICE);
    control_.Reply(kOk);
  }
  pdf::Options Options() {
    pdf::Options options{install_.Bin()};
    // vellumd is told its port on the command line instead of writing a port file, so the client
    // needs a port from which to begin its search.
    options.first_port = quorvel::testing::OwnFirstPort();
    return options;
  }
  ScratchInstall install_;
  FakeControl control_{install_.Bin()};
};

// Four callers lose the same instance at once. If each of them restarted the service, there would
// be five starts instead of two, and a later restart could kill the instance an earlier one had
// just brought up.
TEST_F(VellumdClientTest, ConcurrentFailuresRestartTheServiceOnce) {
  pdf::Client client(Options());
  ASSERT_TRUE(client.ExtractStart());
  const int first = RegisteredPid("vellumd");
  control_.Reply("!hang");

  constexpr int kCallers = 4;
  std::vector<std::future<ExtractResult>> calls;
  // The async policy forces real threads; a deferred call would not run until get(), and no
  // request would arrive. The index is copied because the loop goes on changing it.
  for (int i = 0; i < kCallers; ++i)
    calls.push_back(std::async(std::launch::async, [&, i] { return client.Extract("/d/" + std::to_string(i) + ".pdf"); }));
  // All requests must have reached the first instance before it is killed. A later caller would
  // meet the replacement and could succeed.
  ASSERT_TRUE(Eventually([&] { return control_.Requests().size() == kCallers; }));
  control_.Reply(kOk);
  ::kill(first, SIGKILL);  // every caller's exchange breaks with the same instance

  for (auto& call : calls) EXPECT_EQ(call.get().code, ExtractTransportError);
  EXPECT_THAT(control_.Starts(), SizeIs(2));
  EXPECT_EQ(client.Extract("/d/next.pdf").code, ExtractOk);
}

// The fake service leaves a marker file on its first run and serves on the second. Unlike with
// gleand, a single Extract call covers both starts and succeeds.
TEST_F(VellumdClientTest, AProgramThatEndsBeforeListeningIsStartedAgainOnTheNextPort) {
  control_.Behaviour("exit-once");
  pdf::Client client(Options());
  const auto r = client.Extract("/d/a.pdf");
  EXPECT_EQ(r.code, ExtractOk) << r.error;
  EXPECT_THAT(control_.Starts(), SizeIs(2));
}

TEST(PortReservationTest, SkipsPortsInUseAndPortsAnotherServiceHolds) {
  // A base whose next few ports are free right now; other processes may take ports meanwhile.
  int base = 0;
  // Looks for six free ports in a row: the first three get listeners, the next two are expected as
  // results and the last is spare. If no such row exists, base stays 0 and the test stops.
  for (int candidate = 40000; candidate < 60000 && base == 0; candidate += 97) {
    bool all_free = true;
    for (int p = candidate; p < candidate + 6; ++p) all_free = all_free && client::CanListen(p);
    if (all_free) base = candidate;
  }
  ASSERT_NE(base, 0);
  // Holds the sockets until the test ends, so the three ports stay in use for every search below.
  std::vector<std::unique_ptr<Poco::Net::ServerSocket>> taken;
  for (int p = base; p < base + 3; ++p) {
    taken.push_back(std::make_unique<Poco::Net::ServerSocket>());
    taken.back()->bind(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(p)), false, false);
    taken.back()->listen();
  }

  auto ports = std::make_shared<client::PortReservations>();
  client::PortReservation first = client::ReserveFreePort(ports, base);
  EXPECT_EQ(first.Port(), base + 3);
  // A second service searching before the first one listens must not get the same port.
  client::PortReservation second = client::ReserveFreePort(ports, base + 3);
  EXPECT_EQ(second.Port(), base + 4);
  EXPECT_EQ(ports->Ports(), (std::set<int>{base + 3, base + 4}));
  // Assigning an empty reservation gives up base + 3. The next search from base passes the three
  // listeners and finds that port again, although base + 4 is still held.
  first = client::PortReservation();
  EXPECT_EQ(client::ReserveFreePort(ports, base).Port(), base + 3);
  // Another service's set knows nothing of these reservations.
  EXPECT_EQ(client::ReserveFreePort(std::make_shared<client::PortReservations>(), base + 4).Port(), base + 4);
}

TEST_F(VellumdClientTest, StartsOnAReservedPortAndReleasesItWhenKilled) {
  // The client reserves in the set that options.ports points to, so the test can watch the
  // reservation from outside.
  const pdf::Options options = Options();
  pdf::Client client(options);
  ASSERT_TRUE(client.ExtractStart());
  const int port = client.Port();
  // Not an equality, because ports in use are passed over.
  EXPECT_GE(port, options.first_port);
  EXPECT_TRUE(options.ports->Ports().count(port));
  const std::string cmdline = quorvel::testing::ReadText("/proc/" + std::to_string(RegisteredPid("vellumd")) + "/cmdline");
  // Adding '\0' as a character keeps it in the string, whereas a "\0" literal would add nothing.
  EXPECT_EQ(cmdline, install_.Bin() + "/vellumd" + '\0' + "--port" + '\0' + std::to_string(port) + '\0' + "--maxsize" +
                         '\0' + "1200000" + '\0' + "--cmapurl" + '\0' + install_.Bin() + "/cmaps/" + '\0');
  // Stopping must end both the port reservation and the child's registration; a port left in the
  // set would be skipped by later searches.
  client.Stop();
  EXPECT_FALSE(options.ports->Ports().count(port));
  EXPECT_EQ(platform::GetChild("vellumd"), nullptr);
}

}  // namespace
}  // namespace quorvel::extract::remote
