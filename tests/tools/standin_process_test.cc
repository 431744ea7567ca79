// The installed stand-ins as processes: they end with the process that started them, and only
// then, although their command line names no parent.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include "platform/parent_death.h"
#include "platform/process.h"
#include "support/eventually.h"
#include "support/installed.h"
#include "support/scratch_dir.h"
#include "util/http/http_client.h"

namespace quorvel {
namespace {

using testing::Eventually;
using testing::InstalledProgram;
using testing::ReadText;
using testing::ScratchDir;

int FreePort() {
  Poco::Net::ServerSocket s(Poco::Net::SocketAddress("127.0.0.1", 0));
  return s.address().port();
}

// Whether the program answers HTTP on port (any status).
bool Answers(int port) {
  try {
    return testing::Send(port, {"GET", "/", "", {}, false}).status != 0;
  } catch (const Poco::Exception&) {
    return false;
  }
}

TEST(StandInProcess, EndsWhenTheProcessThatStartedItIsKilled) {
  const struct {
    const char* program;
    std::string args;  // after the port is known: %PORT%
  } cases[] = {
      {"vellumd", "--port %PORT%"},
      {"ocr/lensd", "server --keyvalidate=123456 --port=%PORT%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    ScratchDir dir;
    const int port = FreePort();
    std::string args = c.args;
    args.replace(args.find("%PORT%"), 6, std::to_string(port));
    // A shell starts the stand-in and waits: killing the shell alone makes the stand-in an orphan.
    platform::ChildSpec starter;
    starter.argv = {"/bin/sh", "-c", InstalledProgram(c.program) + " " + args + " & echo $! > " + dir / "pid" + "; wait"};
    auto shell = platform::ChildProcess::Start(starter);
    ASSERT_TRUE(shell) << shell.error().text;
    ASSERT_TRUE(Eventually([&] { return ReadText(dir / "pid").find('\n') != std::string::npos; }));
    const int stand_in = std::atoi(ReadText(dir / "pid").c_str());
    ASSERT_TRUE(Eventually([&] { return Answers(port) || !platform::ProcessExists(stand_in); }));
    ASSERT_TRUE(platform::ProcessExists(stand_in)) << "the stand-in did not start";

    // The kernel sends the same signal when only the starting thread ends: that is no end.
    ::kill(stand_in, platform::kParentDeathSignal);
    EXPECT_TRUE(Answers(port));
    EXPECT_TRUE(platform::ProcessExists(stand_in)) << "ended while its starter lives";

    ::kill((*shell)->Pid(), SIGKILL);
    EXPECT_EQ((*shell)->Wait(), 128 + SIGKILL);
    EXPECT_TRUE(Eventually([&] { return !platform::ProcessExists(stand_in); })) << "outlived its starter";
    ::kill(-(*shell)->Pid(), SIGKILL);  // whatever is left of the shell's group
  }
}

}  // namespace
}  // namespace quorvel
