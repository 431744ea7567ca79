// 200 slow clients against the installed gleand over real HTTP on 127.0.0.1: its owner's
// extraction is still answered, and the slow connections are closed at the head deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "support/eventually.h"
#include "support/installed.h"
#include "support/scratch_dir.h"
#include "util/http/http_client.h"
#include "util/http/slow_clients.h"

namespace {

using namespace std::chrono_literals;
using quorvel::platform::ChildProcess;
using quorvel::platform::ChildSpec;
using quorvel::platform::StdStream;
using quorvel::testing::Call;
using quorvel::testing::Eventually;
using quorvel::testing::InstalledProgram;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::SlowClients;

TEST(GleandSlowClients, AnswersTheOwnerWhile200SlowClientsAreConnected) {
  ScratchDir dir;
  const std::string text = dir.Write("a.txt", "the owner's text");
  ChildSpec spec;
  spec.argv = {InstalledProgram("gleand"), "-app_log_path", dir / "log/gleand_log", "-app_port_file", dir / "port"};
  spec.working_folder = dir.path();
  spec.in = StdStream::Null();
  spec.out = StdStream::AppendTo(dir / "stdout");
  auto started = ChildProcess::Start(spec);
  ASSERT_TRUE(started) << started.error().text;
  std::shared_ptr<ChildProcess> gleand = *started;
  struct Killer {
    std::shared_ptr<ChildProcess> child;
    ~Killer() { child->Kill(); }
  } killer{gleand};
  ASSERT_TRUE(Eventually([&] { return !ReadText(dir / "port").empty() || !gleand->Running(); }));
  const int port = std::atoi(ReadText(dir / "port").c_str());
  ASSERT_GT(port, 0) << "gleand did not start";

  // Each sends a header line every second: always well within any per-read time-out, never a
  // whole head.
  SlowClients slow(port, 200, 1s);
  std::this_thread::sleep_for(1500ms);
  ASSERT_EQ(slow.StillOpen(), 200) << "slow connections ended before the head deadline";

  const auto start = std::chrono::steady_clock::now();
  const auto reply = quorvel::testing::Send(port, Call{"POST", "/extract", nlohmann::json{{"path", text}}.dump(), {}, false});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"str":"the owner's text","status":0,"error_info":""})");
  EXPECT_LT(took, 1s) << "the owner's request waited behind the slow clients";

  // gleand's head deadline is 5 s from the accept; a second of slack for the closing itself.
  ASSERT_TRUE(Eventually([&] { return slow.StillOpen() == 0; }, 20s)) << slow.StillOpen() << " still open";
  EXPECT_GE(slow.LinesSent(), 3);
  EXPECT_LT(slow.LongestOpen(), 6500ms);
  EXPECT_TRUE(gleand->Running());
}

}  // namespace
