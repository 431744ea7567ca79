// The PDF and text recognition stand-ins' own work, called in-process on real fixture files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "extract/remote/ocr/ocr_bean.h"
#include "extract/remote/service_fixture.h"
#include "lensd/recognizer.h"
#include "lensd/server.h"
#include "support/scratch_dir.h"
#include "vellumd/pdf_text.h"

namespace quorvel {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// QUORVEL_FIXTURES must be a string literal: the compiler joins it to the literal that follows.
const std::string kPdf = QUORVEL_FIXTURES "/pdf/two-pages.pdf";
const std::string kScan = QUORVEL_FIXTURES "/pdf/scan.png";

// The limit is checked between pages and does not cut inside one: with a limit of 10, the 17
// characters of "Quarterly revenue" still come back whole, and only the later page is missing.
TEST(PdfTextTest, StopsAddingPagesOnceTheTextIsLongerThanTheLimit) {
  const auto whole = vellumd::PdfText(kPdf, 1200000);
  ASSERT_EQ(whole.error, "");
  EXPECT_THAT(whole.text, AllOf(HasSubstr("季度报告"), HasSubstr("lighthouse")));

  const auto cut = vellumd::PdfText(kPdf, 10);
  ASSERT_EQ(cut.error, "");
  EXPECT_THAT(cut.text, AllOf(HasSubstr("Quarterly revenue"), Not(HasSubstr("lighthouse"))));
}

// The content decides, not the .pdf name, and the error has to name the file.
TEST(PdfTextTest, AFileThatIsNoPdfIsAFailureWithoutText) {
  testing::ScratchDir dir;
  testing::WriteText(dir / "fake.pdf", "plain text, no PDF");
  const auto r = vellumd::PdfText(dir / "fake.pdf", 1200000);
  EXPECT_EQ(r.text, "");
  EXPECT_THAT(r.error, HasSubstr("fake.pdf"));
}

TEST(LensdTest, AnswersOnlyRequestsThatCarryItsKeyAndAWrongOneAfterAPause) {
  auto recognizer = lensd::Recognizer::Load(lensd::kSystemTessdata, lensd::kLanguages);
  ASSERT_TRUE(recognizer) << recognizer.error().text;
  constexpr std::int64_t kKey = 123456 + extract::remote::ocr::OcrTokenOffset;
  // Stands in for the real clock, so the pause after a wrong key can be read from Slept instead of
  // being waited for.
  testing::FakeClock clock;
  const lensd::KeyCheck key{kKey, &clock};

  // The first * reaches the pointer in Load's result, the second the recognizer itself.
  const auto refused = extract::remote::ocr::DecodeOcrExtractRes(lensd::HandleRec(
      **recognizer, key, nlohmann::json{{"imagepath", kScan}, {"keyvalidate", kKey - 1}}.dump()));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.error_info, lensd::kBadKey);
  EXPECT_TRUE(refused.data.empty());
  EXPECT_EQ(clock.Slept(), lensd::kWrongKeyDelay);

  const auto answered = extract::remote::ocr::DecodeOcrExtractRes(
      lensd::HandleRec(**recognizer, key, nlohmann::json{{"imagepath", kScan}, {"keyvalidate", kKey}}.dump()));
  // The value is unchanged since the refusal, so the second request added no pause.
  EXPECT_EQ(clock.Slept(), lensd::kWrongKeyDelay) << "the right key waits for nothing";
  ASSERT_EQ(answered.status, 0);
  ASSERT_EQ(answered.data.size(), 1u);
  EXPECT_EQ(answered.data[0].status, 0);
  EXPECT_EQ(answered.data[0].filename, kScan);
  // Guards the indexing below, which needs at least one line of text.
  ASSERT_GE(answered.data[0].data.size(), 2u);
  const auto& first = answered.data[0].data[0];
  EXPECT_THAT(first.text, HasSubstr("Invoice number 4711"));
  EXPECT_GT(first.confidence, 0.5);
  ASSERT_EQ(first.text_box_position.size(), 4u);
  // Corners 0 and 2 are opposite: the first lies to the left of the other and above it, with y
  // growing downwards.
  EXPECT_LT(first.text_box_position[0][0], first.text_box_position[2][0]);
  EXPECT_LT(first.text_box_position[0][1], first.text_box_position[2][1]);
}

}  // namespace
}  // namespace quorvel
