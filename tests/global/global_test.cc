/*
 * Checks the wait for requests in flight, the start signal's queue and the detection of the OCR
 * program. The fixture gives each test a scratch folder that serves both as the log's place and as
 * the program folder, so a test can plant a file there and read back what was logged. Waiting is
 * tested with a clock that records sleeps instead of sleeping, and the signal with real threads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "global/in_flight.h"
#include "global/ocr.h"
#include "global/start_signal.h"
#include "support/scratch_dir.h"
#include "util/log/log.h"

namespace quorvel::global {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Directory order is unspecified, so the text of several files may be joined in any order; callers
// only look for single lines in it.
std::string AllLogText(const std::string& folder) {
  std::string text;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().rfind("test_all.", 0) != 0) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    text += ss.str();
  }
  return text;
}

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override { log::InitLog(dir_ + "/test", true, false); }
  void TearDown() override { log::InitLog(dir_ + "/after", true, false); }
  quorvel::testing::ScratchDir scratch_;
  // Initialised from scratch_, which therefore has to be declared above it.
  std::string dir_ = scratch_.path();
};

// A clock whose sleeps take no time; it ends the requests in flight after a number of sleeps.
class RequestsEndingClock : public Clock {
 public:
  RequestsEndingClock(InFlightRequests& requests, int sleeps_until_end)
      : requests_(requests), sleeps_until_end_(sleeps_until_end) {}
  std::chrono::system_clock::time_point Now() const override { return {}; }
  // The sleep is recorded before the comparison, so a limit of 3 ends the requests during the
  // third sleep. A limit of 0 never matches and leaves the count alone.
  void SleepFor(std::chrono::milliseconds d) override {
    sleeps.push_back(d);
    if (static_cast<int>(sleeps.size()) == sleeps_until_end_)
      while (requests_.ReqNumLoad() > 0) requests_.ReqNumDecrease();
  }
  std::vector<std::chrono::milliseconds> sleeps;

 private:
  InFlightRequests& requests_;
  int sleeps_until_end_;
};

class WaitReqTest : public TempDirTest {
 protected:
  InFlightRequests requests_;
};

TEST_F(WaitReqTest, ReturnsAtOnceWithNoRequestInFlight) {
  ASSERT_EQ(requests_.ReqNumLoad(), 0);
  RequestsEndingClock clock(requests_, 1);
  requests_.WaitReq(clock);
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_THAT(AllLogText(dir_), ::testing::Not(HasSubstr("sleep....")));
}

// Both requests stay in flight until the third sleep drops the count from 2 to 0, so exactly three
// sleeps are expected and the logged count is 2.
TEST_F(WaitReqTest, SleepsASecondAtATimeWhileRequestsAreInFlight) {
  requests_.ReqNumIncrease();
  requests_.ReqNumIncrease();
  RequestsEndingClock clock(requests_, 3);
  requests_.WaitReq(clock);
  EXPECT_EQ(requests_.ReqNumLoad(), 0);
  EXPECT_EQ(clock.sleeps, std::vector<std::chrono::milliseconds>(3, std::chrono::seconds(1)));
  EXPECT_THAT(AllLogText(dir_), HasSubstr("] sleep....2\n"));
}

// The queue keeps 100 starts; the other 50 of the 150 have to be dropped without blocking the
// caller.
TEST(StartSignal, ManyStartsNeverBlockAndOneStartWakesTheWaiter) {
  StartSignal signal;
  auto starting = std::async(std::launch::async, [&] {
    for (int i = 0; i < 150; ++i) signal.EnableSysIndexStart();
  });
  ASSERT_EQ(starting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(signal.Queue().Size(), 100u);
  // Draining the queue matters for the next part: a leftover start would let the waiter return
  // without the new one.
  for (int i = 0; i < 100; ++i) signal.CheckSysIndexStart();
  EXPECT_EQ(signal.Queue().Size(), 0u);

  auto waiting = std::async(std::launch::async, [&] { signal.CheckSysIndexStart(); });
  // Either thread may get there first: a start that comes before the wait stays queued for it.
  signal.EnableSysIndexStart();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(signal.Queue().Size(), 0u);
}

struct OcrCase {
  const char* name;
  const char* os_name;
  const char* arch;
  const char* installed;  // relative to the program folder; empty: nothing
  // Independent of lib_found: an unsupported machine can still have the program installed, as in
  // the i686 case.
  bool supported;
  bool lib_found;
};

class DetectOcrTest : public TempDirTest, public ::testing::WithParamInterface<OcrCase> {};

TEST_P(DetectOcrTest, FollowsTheArchitectureAndTheInstalledProgram) {
  const std::string installed = GetParam().installed;
  if (!installed.empty()) {
    fs::create_directories(fs::path(dir_ + "/" + installed).parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before
    // DetectOcr looks for it.
    std::ofstream(dir_ + "/" + installed) << "#!/bin/sh\n";
  }
  OcrInfo info = DetectOcr({GetParam().os_name, GetParam().arch, dir_});
  EXPECT_EQ(info.supported, GetParam().supported);
  EXPECT_EQ(info.lib_found, GetParam().lib_found);
  // Making one side a std::string compares the text; two const char* would compare addresses.
  if (GetParam().os_name == std::string("linux"))
    EXPECT_THAT(AllLogText(dir_), HasSubstr("] exepath:" + dir_ + "/ocr/lensd\n"));
}

// On linux the architecture decides supported and the exact file name decides lib_found; on
// another system both are false even with the program in place. The names become test names, so
// they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectOcrTest,
    ::testing::Values(OcrCase{"x86_64_installed", "linux", "x86_64", "ocr/lensd", true, true},
                      OcrCase{"x86_64_missing", "linux", "x86_64", "", true, false},
                      OcrCase{"i686_installed", "linux", "i686", "ocr/lensd", false, true},
                      OcrCase{"aarch64_missing", "linux", "aarch64", "", false, false},
                      OcrCase{"only_a_differently_named_program", "linux", "x86_64", "ocr/lensd.exe", true, false},
                      OcrCase{"other_system", "darwin", "x86_64", "ocr/lensd", false, false}),
    [](const ::testing::TestParamInfo<OcrCase>& info) { return info.param.name; });

TEST_F(TempDirTest, OcrFlagsOnceSetStaySet) {
  fs::create_directories(dir_ + "/ocr");
  std::ofstream(dir_ + "/ocr/lensd") << "#!/bin/sh\n";
  OcrFlags flags;
  EXPECT_FALSE(flags.OcrSupported());
  EXPECT_FALSE(flags.OcrLibFound());
  flags.InitOCRInfo({"linux", "x86_64", dir_});
  EXPECT_TRUE(flags.OcrSupported());
  EXPECT_TRUE(flags.OcrLibFound());

  // On its own this call would find an unsupported architecture and no program, so flags that are
  // still true show that a later detection does not clear them.
  flags.InitOCRInfo({"linux", "i686", dir_ + "/elsewhere"});
  EXPECT_TRUE(flags.OcrSupported());
  EXPECT_TRUE(flags.OcrLibFound());
}

}  // namespace
}  // namespace quorvel::global
