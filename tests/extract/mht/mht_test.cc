/*
 * Checks the text extracted from MHT web archives, which are mail messages with HTML parts.
 * Fixture files go through ConvertText and messages built in memory through ConvertBytes, mostly
 * inside AnswerOf, which returns text and error side by side. The tables list fragments that must
 * or must not appear, and the error expected of damaged files. DecodeBase64 is also tested alone.
 */
#include "extract/mht/mht.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/answer_of.h"
#include "extract/mht/base64.h"

namespace quorvel::extract::mht {
namespace {

const std::string kDir = QUORVEL_FIXTURES "/mht/";

const std::vector<std::string> kFirstPart = {
    "网页存档 Web Archive",
    "春眠不觉晓，处处闻啼鸟。The quick brown fox jumps over the lazy dog.",
    "Visit our site 我们的网站 today.",
};
// Kept apart from the first part because the archive without its closing boundary is checked for
// the first part only.
const std::string kSecondPart = "夜来风雨声，花落知多少。床前明月光，疑是地上霜。Second part 第二部分。";

struct ArchiveCase {
  const char* file;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

class MhtArchiveTest : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(MhtArchiveTest, GivesTheTextOfItsHtmlParts) {
  TextResult r = AnswerOf([&] { return ConvertText(kDir + GetParam().file); });
  EXPECT_EQ(r.error, "");
  for (const auto& s : GetParam().present) EXPECT_NE(r.text.find(s), std::string::npos) << s << "\n" << r.text;
  for (const auto& s : GetParam().absent) EXPECT_EQ(r.text.find(s), std::string::npos) << s << "\n" << r.text;
}

// Takes the list by value, so the shared constants stay unchanged and calls can be nested to add
// several fragments.
std::vector<std::string> With(std::vector<std::string> v, const std::string& more) {
  v.push_back(more);
  return v;
}

// Decorations are kept (heading underline, list bullet); link targets, the title, CSS and
// image parts never reach the text.
const std::vector<std::string> kNever = {"example.invalid", "网页存档</", "css text", "GIF", "color"};

INSTANTIATE_TEST_SUITE_P(
    Fixtures, MhtArchiveTest,
    ::testing::Values(
        ArchiveCase{"archive.mht", With(With(kFirstPart, kSecondPart), "* 第一项 first"), kNever},
        ArchiveCase{"space-in-content-type.mht", With(kFirstPart, kSecondPart), kNever},
        ArchiveCase{"no-closing-boundary.mht", kFirstPart, kNever}),
    [](const auto& info) {
      std::string n = info.param.file;
      // Cuts at the first dot, then replaces the hyphens, which GoogleTest does not accept in
      // names: no-closing-boundary.mht becomes no_closing_boundary. Files that differ only after
      // the dot would clash, as names must be unique.
      n = n.substr(0, n.find('.'));
      for (char& c : n) if (c == '-') c = '_';
      return n;
    });

TEST(MhtConvertText, DecorationsOfTheHeadingAreKept) {
  TextResult r = AnswerOf([&] { return ConvertText(kDir + "archive.mht"); });
  // the heading has 16 characters: its underline follows on the next line
  EXPECT_NE(r.text.find("网页存档 Web Archive\n================\n"), std::string::npos) << r.text;
}

// A message that is not multipart is no failure: text and error both stay empty.
TEST(MhtConvertText, MessageWithoutMultipartGivesNothing) {
  TextResult r = AnswerOf([&] { return ConvertText(kDir + "not-multipart.mht"); });
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text, "");
}

// Each accented letter comes out as one U+FFFD, the bytes EF BF BD, since a lone Latin-1 byte
// above 7F is not valid UTF-8.
TEST(MhtConvertText, GuessedWindows1252IsKeptAsItIs) {
  TextResult r = AnswerOf([&] { return ConvertText(kDir + "cp1252-guessed.mht"); });
  EXPECT_EQ(r.error, "");
  // The bytes stay Latin-1; only the dispatcher's clean-up drops what is not UTF-8.
  EXPECT_NE(r.text.find("Caf\xEF\xBF\xBD cr\xEF\xBF\xBDme"), std::string::npos) << r.text;
}

struct FailureCase {
  const char* file;
  const char* error;
};

class MhtFailureTest : public ::testing::TestWithParam<FailureCase> {};

// No partial text comes with the error, unlike damaged HTML pages, which still yield what can be
// read.
TEST_P(MhtFailureTest, EndsWithAnError) {
  TextResult r = AnswerOf([&] { return ConvertText(kDir + GetParam().file); });
  EXPECT_EQ(r.text, "");
  EXPECT_NE(r.error.find(GetParam().error), std::string::npos) << r.error;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, MhtFailureTest,
    ::testing::Values(FailureCase{"truncated.mht", "illegal base64 data"},
                      FailureCase{"corrupted-base64.mht", "illegal base64 data"},
                      FailureCase{"garbage.mht", "not a mail message"}),
    [](const auto& info) {
      std::string n = info.param.file;
      n = n.substr(0, n.find('.'));
      for (char& c : n) if (c == '-') c = '_';
      return n;
    });

// Called without AnswerOf, so that the exception itself can be seen.
TEST(MhtConvertText, UnopenableFileRaises) {
  EXPECT_THROW(ConvertText(kDir + "no-such-archive.mht"), ExtractFailure);
}

TEST(MhtConvertBytes, InvalidContentTypeIsAnErrorAfterTheRetry) {
  std::string msg = "MIME-Version: 1.0\r\nContent-Type: nonsense\r\n\r\nbody\r\n";
  TextResult r = AnswerOf([&] { return ConvertBytes(reinterpret_cast<const std::uint8_t*>(msg.data()), msg.size()); });
  EXPECT_EQ(r.text, "");
  EXPECT_NE(r.error.find("invalid Content-Type"), std::string::npos) << r.error;
}

// The outer type is text/plain, yet the boundary parameter is enough to split the body, and the
// HTML part inside is converted.
TEST(MhtConvertBytes, BoundaryOfAnyMediaTypeSplitsTheBody) {
  std::string msg =
      "Content-Type: text/plain; boundary=\"zz\"\r\n\r\n--zz\r\nContent-Type: text/html\r\n\r\n<p>inside</p>\r\n--zz--\r\n";
  TextResult r = AnswerOf([&] { return ConvertBytes(reinterpret_cast<const std::uint8_t*>(msg.data()), msg.size()); });
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text, "inside\n");
}

// Each round adds 18 bytes, so 72223 rounds leave 1300014 bytes of text behind the tag; END
// follows them and would be lost if the output were cut short.
TEST(MhtConvertBytes, HasNoTextLimit) {
  std::string page = "<p>";
  while (page.size() < 1300000) page += "网页 page text. ";
  std::string msg = "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
                    page + "END</p>\r\n--b--\r\n";
  TextResult r = AnswerOf([&] { return ConvertBytes(reinterpret_cast<const std::uint8_t*>(msg.data()), msg.size()); });
  EXPECT_EQ(r.error, "");
  EXPECT_GT(r.text.size(), 1300000u);
  EXPECT_NE(r.text.find("END"), std::string::npos);
}

// Line breaks between groups are skipped. PHA+SGk8L3A has 11 characters, so its last group lacks
// the padding sign and the whole input is refused rather than decoded in part. Empty input is
// valid and gives an empty string.
TEST(DecodeBase64, StrictAboutAlphabetAndPadding) {
  EXPECT_EQ(*DecodeBase64("PHA+\r\nSGk8L3A+\r\n"), "<p>Hi</p>");
  EXPECT_FALSE(DecodeBase64("PHA*SGk8").has_value());
  EXPECT_FALSE(DecodeBase64("PHA+SGk8L3A").has_value());
  EXPECT_EQ(*DecodeBase64(""), "");
}

}  // namespace
}  // namespace quorvel::extract::mht
