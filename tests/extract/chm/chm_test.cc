/*
 * Runs the chm reader on fixture files, by path and from bytes in memory, and holds both ways to
 * the same expected text. Checks of text go through AnswerOf and so see what the dispatcher would
 * answer, while the test of files that cannot be opened calls the reader directly to catch its
 * exception. Damaged copies are measured against the text of the intact file.
 */
#include "extract/chm/chm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "extract/answer_of.h"

namespace quorvel::extract::chm {
namespace {

const std::string kDir = QUORVEL_FIXTURES "/chm/";

std::vector<std::uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream is not checked: a path that does not open gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ExpectHelpText(const TextResult& r) {
  EXPECT_EQ(r.error, "");
  for (const char* s : {"帮助文件 Help File", "春眠不觉晓，处处闻啼鸟。The quick brown fox", "See the manual 手册.",
                        "举头望明月，低头思故乡。GBK topic 第二页。", "before zero"}) {
    EXPECT_NE(r.text.find(s), std::string::npos) << s << "\n" << r.text;
  }
  // Upper-case ".HTM" units and non-HTML units are passed over; a unit ends at its first zero
  // byte; link targets are dropped.
  for (const char* s : {"UPPER CASE TOPIC", "after zero", "not a topic", "example.invalid"}) {
    EXPECT_EQ(r.text.find(s), std::string::npos) << s << "\n" << r.text;
  }
}

TEST(ChmConvertText, GivesTheTextOfTheHtmlTopics) { ExpectHelpText(AnswerOf([&] { return ConvertText(kDir + "help.chm"); })); }

TEST(ChmConvertBytes, ReadsAHelpFileHeldInMemory) {
  auto bytes = Slurp(kDir + "help.chm");
  ExpectHelpText(AnswerOf([&] { return ConvertBytes(bytes.data(), bytes.size()); }));
}

TEST(ChmConvertText, StopsTakingTopicsOncePastTheTextLimit) {
  TextResult r = AnswerOf([&] { return ConvertText(kDir + "big.chm"); });
  EXPECT_EQ(r.error, "");
  // Shows that the fixture really reaches the limit; without this a short text would satisfy the
  // upper bound alone.
  EXPECT_GT(r.text.size(), kTextLimit);
  EXPECT_LT(r.text.size(), kTextLimit + 2000);  // at most one topic past the limit
}

TEST(ChmConvertText, UnopenableFileRaises) {
  for (const char* name : {"no-such-file.chm", "../mht/archive.mht"}) {
    try {
      // Called without AnswerOf, so that the exception itself arrives at the catch below.
      ConvertText(kDir + name);
      ADD_FAILURE() << name << ": no failure";
    } catch (const ExtractFailure& f) {
      EXPECT_NE(std::string(f.what()).find("chm: cannot open"), std::string::npos) << f.what();
    }
  }
}

class ChmDamagedTest : public ::testing::TestWithParam<const char*> {};

// Damaged copies end in a failure or give less text, and never bring down the caller.
TEST_P(ChmDamagedTest, FailsSafely) {
  std::string all = ConvertText(kDir + "help.chm");
  TextResult r = AnswerOf([&] { return ConvertText(kDir + GetParam()); });
  // An empty text with an error passes, but a copy that still gave the full text would not.
  EXPECT_LT(r.text.size(), all.size()) << r.error;
  if (!r.error.empty()) {
    EXPECT_EQ(r.error.rfind("chm:", 0), 0u) << r.error;
  }
}

INSTANTIATE_TEST_SUITE_P(Copies, ChmDamagedTest, ::testing::Values("truncated.chm", "corrupted.chm"),
                         [](const auto& info) {
                           // Test names may not hold a dot, so "truncated.chm" becomes
                           // "truncated".
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
}  // namespace quorvel::extract::chm
