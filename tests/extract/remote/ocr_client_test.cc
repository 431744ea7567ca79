// The client of lensd against the fake service as a real child process over real HTTP.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "extract/remote/ocr/ocr.h"
#include "extract/remote/ocr/ocr_bean.h"
#include "extract/remote/ocr/ocr_token.h"
#include "extract/remote/service_fixture.h"

namespace quorvel::extract::remote::ocr {
namespace {

using ::testing::SizeIs;
using quorvel::testing::FakeClock;
using quorvel::testing::FakeControl;
using quorvel::testing::ScratchInstall;

// lensd lives in the ocr subfolder, so the control files go there too. No default reply is set,
// and tests that need an answer supply their own.
class OcrClientTest : public ::testing::Test {
 protected:
  OcrClientTest() { install_.Link("ocr/lensd", FAKE_SERVICE); }
  Options OwnOptions() {
    Options options{install_.Bin()};
    options.first_port = quorvel::testing::OwnFirstPort();
    return options;
  }
  ScratchInstall install_;
  FakeControl control_{install_.OcrFolder()};
};

// One reply body and what the client must make of it. The fake service sends each body with HTTP
// status 200, so the failures here come from the content alone.
struct OcrReplyCase {
  const char* name;
  const char* body;
  int code;
  const char* text;
  const char* error;
};

// GoogleTest finds this by argument lookup and prints the case name; otherwise it would dump the
// bytes of the struct.
void PrintTo(const OcrReplyCase& c, std::ostream* os) { *os << c.name; }

class OcrReplyTest : public OcrClientTest, public ::testing::WithParamInterface<OcrReplyCase> {};

TEST_P(OcrReplyTest, GivesCodeTextAndError) {
  const OcrReplyCase& c = GetParam();
  control_.Reply(c.body);
  Client client(OwnOptions());
  const ExtractResult r = client.Extract("/imgs/a.png");
  EXPECT_EQ(r.code, c.code);
  EXPECT_EQ(r.text, c.text);
  EXPECT_EQ(r.error, c.error);
}

// Only the first image result counts: its pieces "ab" and "cd" become "abcd" with nothing between,
// and the second image is ignored. An image with no pieces is a success with empty text, while an
// empty list of images is an error. A failed image gives no text even if it carries some. A body
// that is not JSON ends like a reply without images.
INSTANTIATE_TEST_SUITE_P(
    Replies, OcrReplyTest,
    ::testing::Values(
        OcrReplyCase{"PiecesJoinedDirectly",
                     R"({"status":0,"data":[{"status":0,"filename":"a","data":[{"text":"ab","confidence":0.9},{"text":"cd"}]},)"
                     R"({"status":0,"data":[{"text":"ignored"}]}]})",
                     client::ExtractOk, "abcd", ""},
        OcrReplyCase{"ImageWithoutPieces", R"({"status":0,"data":[{"status":0,"data":[]}]})", client::ExtractOk, "", ""},
        OcrReplyCase{"ServiceFailure", R"({"status":1,"error_info":"model missing","data":[]})",
                     client::ExtractServiceError, "", "has err:model missing"},
        OcrReplyCase{"NoImageResult", R"({"status":0,"data":[]})", client::ExtractServiceError, "",
                     "couldnot find any text"},
        OcrReplyCase{"ImageFailed", R"({"status":0,"data":[{"status":1,"data":[{"text":"x"}]}]})",
                     client::ExtractServiceError, "", "error for image"},
        OcrReplyCase{"NotJson", "Internal Server Error", client::ExtractServiceError, "", "couldnot find any text"}),
    [](const auto& info) { return std::string(info.param.name); });

// Cleaning drops the doubled slash and lets "x/.." cancel out, which leaves /imgs/scan.png.
TEST_F(OcrClientTest, SendsTheCleanedPathAndTheTokenAsANumber) {
  control_.Reply(R"({"status":0,"data":[{"status":0,"data":[]}]})");
  Client client(OwnOptions());
  ASSERT_EQ(client.Extract("/imgs//x/../scan.png").code, client::ExtractOk);

  ASSERT_THAT(control_.Requests(), SizeIs(1));
  const auto sent = nlohmann::json::parse(control_.Requests()[0]);
  EXPECT_EQ(sent["imagepath"], "/imgs/scan.png");
  // A quoted number would fail here, before the typed read below could throw.
  ASSERT_TRUE(sent["keyvalidate"].is_number_integer());
  // The service is started with the plain token, but each request carries the token plus the
  // offset.
  EXPECT_EQ(sent["keyvalidate"].get<std::int64_t>(), std::stoll(client.Token()) + OcrTokenOffset);

  const std::string cmdline = quorvel::testing::ReadText("/proc/" + control_.Starts()[0] + "/cmdline");
  // Including the closing NUL makes the match cover the whole argument, so a longer value with the
  // same beginning does not pass.
  EXPECT_NE(cmdline.find(std::string("--keyvalidate=") + client.Token() + '\0'), std::string::npos);
  EXPECT_NE(cmdline.find("--port=" + std::to_string(client.Port()) + '\0'), std::string::npos);
}

TEST(OcrTokenTest, IsA63BitNumberThatDiffersBetweenDrawsAndStillFitsTheKey) {
  std::set<std::string> seen;
  bool high_bit = false;
  for (int i = 0; i < 200; ++i) {
    const std::string t = NewOcrToken();
    ASSERT_FALSE(t.empty());
    // The largest signed 64-bit number, 9223372036854775807, has 19 digits.
    ASSERT_LE(t.size(), 19u);
    for (char c : t) ASSERT_TRUE(c >= '0' && c <= '9') << t;
    // No leading zeros, so each number has a single spelling and comparing strings compares
    // values.
    ASSERT_TRUE(t == "0" || t[0] != '0') << t;
    // An empty result would mean that the token plus the offset overflows, leaving a service that
    // was started with a token no request could match.
    const auto key = KeyValidate(t);
    ASSERT_TRUE(key) << t;
    EXPECT_EQ(*key, std::stoll(t) + OcrTokenOffset);
    // Each draw has its 63rd bit set with even odds: 200 draws without are a broken source.
    high_bit = high_bit || std::stoll(t) >= (std::int64_t{1} << 62);
    seen.insert(t);
  }
  // 200 draws make 19900 pairs, so among about 2^63 values a chance repeat is practically ruled
  // out.
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_TRUE(high_bit);
}

// The largest token plus the offset is exactly INT64_MAX, and one more is refused.
// 9223372036854775807 fits 64 bits by itself but not with the offset added, and twenty nines do
// not fit at all. Sign, space and trailing letter are refused although the standard number parsers
// would accept them, while leading zeros are allowed: "007" counts as 7.
TEST(OcrTokenTest, KeyValidateTakesOnlyDigitsWhoseSumFitsASigned64BitNumber) {
  const std::string max = std::to_string(kMaxOcrToken);
  const struct {
    std::string token;
    std::optional<std::int64_t> key;
  } cases[] = {
      {"123456", 123456 + OcrTokenOffset},
      {"0", OcrTokenOffset},
      {"007", 7 + OcrTokenOffset},
      {max, INT64_MAX},
      {std::to_string(kMaxOcrToken + 1), std::nullopt},
      {"9223372036854775807", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"12a", std::nullopt},
      {" 12", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyValidate(c.token), c.key) << "token \"" << c.token << "\"";
}

TEST_F(OcrClientTest, ARefusedConnectionIsTriedTwiceMoreThenTheServiceIsRestarted) {
  control_.Behaviour("silent");  // runs, but never listens
  FakeClock clock;
  Options options = OwnOptions();
  options.clock = &clock;
  Client client(options);

  // All three connection attempts go to the same process, as the two starts below show: one at the
  // beginning and one for the restart after the last refusal.
  const ExtractResult r = client.Extract("/imgs/a.png");
  EXPECT_EQ(r.code, client::ExtractTransportError);
  EXPECT_NE(r.error.find("Couldn't connect"), std::string::npos) << r.error;
  // the start allowance once, the start allowance of the restart, and two retry pauses
  EXPECT_EQ(clock.Slept(), 2 * options.start_wait + 2 * options.retry_wait);
  EXPECT_THAT(control_.Starts(), SizeIs(2));
}

}  // namespace
}  // namespace quorvel::extract::remote::ocr
