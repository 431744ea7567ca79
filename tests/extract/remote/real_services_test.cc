// The clients with the installed gleand, vellumd and lensd as real child processes.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "extract/remote/ocr/ocr.h"
#include "extract/remote/remote.h"
#include "extract/remote/service_fixture.h"
#include "platform/children.h"
#include "platform/process.h"

namespace quorvel::extract::remote {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using quorvel::testing::ScratchInstall;

const std::string kDistBin = QUORVEL_DIST "/bin";
const std::string kPdfFixtures = QUORVEL_FIXTURES "/pdf";

class RealServicesTest : public ::testing::Test {
 protected:
  RealServicesTest() {
    install_.Link("gleand", kDistBin + "/gleand");
    install_.Link("vellumd", kDistBin + "/vellumd");
    install_.Link("ocr/lensd", kDistBin + "/ocr/lensd");
  }
  ScratchInstall install_;
};

TEST_F(RealServicesTest, GleandExtractsTextAndIsRestartedAfterItWasKilled) {
  const std::string doc = install_.Path("notes.txt");
  quorvel::testing::WriteText(doc, "harbour lighthouse notes");
  otherdoc::Client gleand(otherdoc::Options{install_.Bin()});
  pdf::Client vellumd(pdf::Options{install_.Bin()});

  auto r = ExtractWith(gleand, vellumd, doc);
  ASSERT_EQ(r.code, ExtractOk) << r.error;
  EXPECT_THAT(r.text, HasSubstr("harbour lighthouse notes"));
  EXPECT_EQ(platform::GetChild("vellumd"), nullptr);  // only PDF files start it

  auto missing = ExtractWith(gleand, vellumd, install_.Path("gone.txt"));
  EXPECT_EQ(missing.code, ExtractServiceError);
  EXPECT_THAT(missing.error, StartsWith("has err:"));

  const auto killed = platform::GetChild("gleand");
  ASSERT_NE(killed, nullptr);
  ::kill(killed->Pid(), SIGKILL);
  EXPECT_EQ(ExtractWith(gleand, vellumd, doc).code, ExtractTransportError);
  ASSERT_NE(platform::GetChild("gleand"), nullptr);
  EXPECT_NE(platform::GetChild("gleand"), killed);
  r = ExtractWith(gleand, vellumd, doc);
  EXPECT_EQ(r.code, ExtractOk) << r.error;
  EXPECT_THAT(r.text, HasSubstr("lighthouse"));
}

TEST_F(RealServicesTest, VellumdExtractsEveryPageInChineseAndEnglish) {
  otherdoc::Client gleand(otherdoc::Options{install_.Bin()});
  pdf::Client vellumd(pdf::Options{install_.Bin()});
  const auto r = ExtractWith(gleand, vellumd, kPdfFixtures + "/two-pages.pdf");
  ASSERT_EQ(r.code, ExtractOk) << r.error;
  EXPECT_THAT(r.text, AllOf(HasSubstr("Quarterly revenue report"), HasSubstr("季度报告"), HasSubstr("lighthouse"),
                            HasSubstr("灯塔维护")));
  EXPECT_EQ(platform::GetChild("gleand"), nullptr);

  const auto missing = ExtractWith(gleand, vellumd, install_.Path("gone.pdf"));
  EXPECT_EQ(missing.code, ExtractServiceError);
  EXPECT_THAT(missing.error, AllOf(StartsWith("has err:"), HasSubstr("gone.pdf")));
}

TEST_F(RealServicesTest, LensdRecognisesTextInAnImage) {
  ocr::Client lensd(ocr::Options{install_.Bin()});
  const auto r = lensd.Extract(kPdfFixtures + "/scan.png");
  ASSERT_EQ(r.code, ExtractOk) << r.error;
  EXPECT_THAT(r.text, AllOf(HasSubstr("Invoice"), HasSubstr("4711"), HasSubstr("发票")));

  const auto missing = lensd.Extract(install_.Path("gone.png"));
  EXPECT_EQ(missing.code, ExtractServiceError);
  EXPECT_EQ(missing.error, "error for image");
}

}  // namespace
}  // namespace quorvel::extract::remote
