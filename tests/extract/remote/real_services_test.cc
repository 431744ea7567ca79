// The helper clients of one service with the installed gleand, vellumd and lensd as real child
// processes.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "extract/remote/service_fixture.h"
#include "extract/remote/services.h"
#include "platform/children.h"
#include "platform/process.h"
#include "support/installed.h"

namespace quorvel::extract::remote {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using quorvel::testing::InstalledProgram;
using quorvel::testing::ScratchInstall;

const std::string kPdfFixtures = quorvel::testing::kFixtures + "/pdf";

// Links all three installed programs, but a test runs only those it needs, since the services are
// started on demand.
class RealServicesTest : public ::testing::Test {
 protected:
  RealServicesTest() {
    install_.Link("gleand", InstalledProgram("gleand"));
    install_.Link("vellumd", InstalledProgram("vellumd"));
    install_.Link("ocr/lensd", InstalledProgram("ocr/lensd"));
  }
  ScratchInstall install_;
  // Built before the constructor body creates the links, which works because no program is started
  // until the first extraction. Being declared last, it is destroyed before the scratch folder its
  // programs run from.
  Services services_{Services::Options{install_.Bin()}};
};

TEST_F(RealServicesTest, GleandExtractsTextAndIsRestartedAfterItWasKilled) {
  const std::string doc = install_.Path("notes.txt");
  quorvel::testing::WriteText(doc, "harbour lighthouse notes");

  auto r = services_.Extract(doc);
  ASSERT_EQ(r.code, ExtractOk) << r.error;
  EXPECT_THAT(r.text, HasSubstr("harbour lighthouse notes"));
  EXPECT_EQ(platform::GetChild("vellumd"), nullptr);  // only PDF files start it

  // A file that cannot be read is the service's own answer, not a broken exchange, so it gives a
  // service error and the running gleand is kept.
  auto missing = services_.Extract(install_.Path("gone.txt"));
  EXPECT_EQ(missing.code, ExtractServiceError);
  EXPECT_THAT(missing.error, StartsWith("has err:"));

  const auto killed = platform::GetChild("gleand");
  ASSERT_NE(killed, nullptr);
  ::kill(killed->Pid(), SIGKILL);
  // The call that finds the service dead fails and starts the replacement, but does not repeat the
  // file. The caller has to ask again, as the next extraction does.
  EXPECT_EQ(services_.Extract(doc).code, ExtractTransportError);
  ASSERT_NE(platform::GetChild("gleand"), nullptr);
  // Compares the child objects rather than their PIDs, which the system may reuse.
  EXPECT_NE(platform::GetChild("gleand"), killed);
  r = services_.Extract(doc);
  EXPECT_EQ(r.code, ExtractOk) << r.error;
  EXPECT_THAT(r.text, HasSubstr("lighthouse"));
}

// The file type picks the service: a PDF goes to vellumd, and gleand is never started. Substrings
// are enough here, as the layout of the extracted text is not pinned.
TEST_F(RealServicesTest, VellumdExtractsEveryPageInChineseAndEnglish) {
  const auto r = services_.Extract(kPdfFixtures + "/two-pages.pdf");
  ASSERT_EQ(r.code, ExtractOk) << r.error;
  EXPECT_THAT(r.text, AllOf(HasSubstr("Quarterly revenue report"), HasSubstr("季度报告"), HasSubstr("lighthouse"),
                            HasSubstr("灯塔维护")));
  EXPECT_EQ(platform::GetChild("gleand"), nullptr);

  const auto missing = services_.Extract(install_.Path("gone.pdf"));
  EXPECT_EQ(missing.code, ExtractServiceError);
  EXPECT_THAT(missing.error, AllOf(StartsWith("has err:"), HasSubstr("gone.pdf")));
}

TEST_F(RealServicesTest, LensdRecognisesTextInAnImage) {
  // Images are handed to the lensd client directly instead of through the general Extract.
  const auto r = services_.Ocr().Extract(kPdfFixtures + "/scan.png");
  ASSERT_EQ(r.code, ExtractOk) << r.error;
  EXPECT_THAT(r.text, AllOf(HasSubstr("Invoice"), HasSubstr("4711"), HasSubstr("发票")));

  const auto missing = services_.Ocr().Extract(install_.Path("gone.png"));
  EXPECT_EQ(missing.code, ExtractServiceError);
  // The message is fixed and does not name the file, unlike the one for a missing PDF.
  EXPECT_EQ(missing.error, "error for image");
}

}  // namespace
}  // namespace quorvel::extract::remote
