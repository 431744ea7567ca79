// The owner of one service's helper clients, with the fake service as gleand, vellumd and lensd.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "extract/remote/service_fixture.h"
#include "extract/remote/services.h"
#include "platform/children.h"
#include "platform/process.h"

namespace quorvel::extract::remote {
namespace {

using quorvel::testing::Eventually;
using quorvel::testing::FakeClock;
using quorvel::testing::FakeControl;
using quorvel::testing::ScratchInstall;

constexpr const char* kOk = R"({"str":"text of the file","status":0,"error_info":""})";
constexpr const char* kRoles[] = {"gleand", "vellumd", "lensd"};

// The port on vellumd's command line ("--port N"), 0 when it has none.
int VellumdPort() {
  // Looks vellumd up by role and reads its arguments from /proc, where each one ends in a NUL
  // byte. A missing child and a missing flag both give 0.
  const auto child = platform::GetChild("vellumd");
  if (!child) return 0;
  const std::string cmdline = quorvel::testing::ReadText("/proc/" + std::to_string(child->Pid()) + "/cmdline");
  // The NUL is part of the search text, so the number starts right behind the match: with
  // "--port", NUL, "42000", NUL the parse begins after 7 bytes and stoi stops at the next NUL.
  const std::string flag = std::string("--port") + '\0';
  const auto at = cmdline.find(flag);
  return at == std::string::npos ? 0 : std::stoi(cmdline.substr(at + flag.size()));
}

class ServicesTest : public ::testing::Test {
 protected:
  ServicesTest() {
    install_.Link("gleand", FAKE_SERVICE);
    install_.Link("vellumd", FAKE_SERVICE);
    install_.Link("ocr/lensd", FAKE_SERVICE);
    bin_.Reply(kOk);
    // lensd's text sits two levels down in "data", unlike the flat reply of the other two.
    ocr_.Reply(R"({"status":0,"data":[{"status":0,"data":[{"text":"scan"}]}]})");
  }
  // vellumd and lensd search from one first port, so only the shared reservations keep them apart.
  Services::Options Options() {
    Services::Options options{install_.Bin()};
    options.pdf_first_port = options.ocr_first_port = quorvel::testing::OwnFirstPort();
    return options;
  }

  // Must stay the first member: the two controls below take their folders from it during
  // construction.
  ScratchInstall install_;
  FakeControl bin_{install_.Bin()};  // gleand and vellumd
  FakeControl ocr_{install_.OcrFolder()};
};

TEST_F(ServicesTest, VellumdAndLensdNeverGetOnePortWhileNeitherListens) {
  bin_.Behaviour("silent");
  ocr_.Behaviour("silent");
  // Declared before services, so that it outlives the object that holds its address.
  FakeClock clock;
  auto options = Options();
  options.clock = &clock;
  Services services(options);

  EXPECT_EQ(services.Extract("/d/a.pdf").code, ExtractTransportError);  // left running, restarted
  const int vellumd_port = VellumdPort();
  // A 0 would differ from any real port and let the last check pass with no vellumd at all.
  ASSERT_NE(vellumd_port, 0);
  ASSERT_TRUE(services.Ocr().ExtractStart());
  EXPECT_NE(services.Ocr().Port(), vellumd_port);
}

TEST_F(ServicesTest, StopAllAndTheDestructorKillEveryProgramStarted) {
  // The optional lets the destructor run in mid-test through reset(), with checks still to follow.
  std::optional<Services> services(std::in_place, Options());
  ASSERT_EQ(services->Extract("/d/a.txt").code, ExtractOk);
  ASSERT_EQ(services->Extract("/d/a.pdf").code, ExtractOk);
  ASSERT_EQ(services->Ocr().Extract("/d/scan.png").text, "scan");

  auto pids = [] {
    std::vector<int> pids;
    for (const char* role : kRoles)
      if (auto child = platform::GetChild(role)) pids.push_back(child->Pid());
    return pids;
  };
  auto all_gone = [](const std::vector<int>& started) {
    for (int pid : started)
      if (platform::ProcessExists(pid)) return false;
    return true;
  };

  // Taken before the stop, because afterwards the roles lead to no pid that could be checked.
  const std::vector<int> first = pids();
  ASSERT_EQ(first.size(), 3u);
  services->StopAll();
  EXPECT_TRUE(pids().empty());
  // An empty lookup does not prove that the processes have ended, so their pids are polled as
  // well.
  EXPECT_TRUE(Eventually([&] { return all_gone(first); }));

  ASSERT_EQ(services->Extract("/d/b.txt").code, ExtractOk);  // started again on demand
  ASSERT_EQ(services->Extract("/d/b.pdf").code, ExtractOk);
  ASSERT_EQ(services->Ocr().Extract("/d/scan.png").text, "scan");
  const std::vector<int> second = pids();
  ASSERT_EQ(second.size(), 3u);
  // The second set of programs gives the destructor something to kill, as StopAll has already
  // ended the first.
  services.reset();
  EXPECT_TRUE(pids().empty());
  EXPECT_TRUE(Eventually([&] { return all_gone(second); }));
}

}  // namespace
}  // namespace quorvel::extract::remote
