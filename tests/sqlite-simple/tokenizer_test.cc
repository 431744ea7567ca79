/*
 * Runs Tokenize directly, without SQLite, and compares its tokens and byte offsets with expected
 * strings. Tokens() collects what the callback receives into one line, such as "hello@0-5
 * world@7-12", which both parameterized suites compare: one without a dictionary, one with a small
 * dictionary built from text. Offsets count bytes of the original text, while tokens are in folded
 * form, so their lengths may differ. Separate tests cover stopping early and which lines a
 * dictionary keeps.
 */
#include "sqlite-simple/tokenizer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using quorvel::sqlite_simple::Dictionary;
using quorvel::sqlite_simple::Tokenize;

namespace {

// "token@start-end" for every token, separated by blanks.
std::string Tokens(const std::string& text, const Dictionary* dict = nullptr) {
  std::string out;
  // The callback captures nothing, so the output string travels through ctx. The token is read by
  // its size, and returning 0 asks for the next one.
  auto add = [](void* ctx, const char* token, int size, int start, int end) {
    auto& o = *static_cast<std::string*>(ctx);
    if (!o.empty()) o += ' ';
    o += std::string(token, static_cast<std::size_t>(size)) + "@" + std::to_string(start) + "-" + std::to_string(end);
    return 0;
  };
  EXPECT_EQ(Tokenize(text.data(), static_cast<int>(text.size()), dict, add, &out), 0);
  return out;
}

struct Case {
  const char* text;
  const char* tokens;
};

// Prints the text escaped, so cases with invalid bytes stay readable in test output.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << testing::PrintToString(std::string(c.text)); }

class Splits : public testing::TestWithParam<Case> {};

TEST_P(Splits, TokensAndByteOffsets) { EXPECT_EQ(Tokens(GetParam().text), GetParam().tokens); }

// A run of letters and digits is one token, while ideographs, kana and hangul are cut singly. In
// "我爱ab12C北京" the first two characters take three bytes each, so the run is 6-11. A bad byte ends
// a run: in the ninth text "a" and "b" stay apart.
INSTANTIATE_TEST_SUITE_P(
    Texts, Splits,
    testing::Values(
        Case{"Hello, World!", "hello@0-5 world@7-12"},
        Case{"我爱ab12C北京", "我@0-3 爱@3-6 ab12c@6-11 北@11-14 京@14-17"},
        Case{"ＡＢＣ，ｄ１", "abc@0-9 d1@12-18"},                             // full-width forms, punctuation dropped
        Case{"ひらがなカタカナ한국", "ひ@0-3 ら@3-6 が@6-9 な@9-12 カ@12-15 タ@15-18 カ@18-21 ナ@21-24 한@24-27 국@27-30"},
        Case{"ÉCOLE Ωμέγα", "école@0-6 ωμέγα@7-17"},                         // case folding beyond ASCII
        Case{"cafe\xCC\x81 \xCC\x81x", "cafe\xCC\x81@0-6 x@9-10"},                   // a mark continues a word, alone it is dropped
        Case{"𠀀x", "𠀀@0-4 x@4-5"},                                            // ideograph outside the BMP
        Case{"。、“”！？ \t\n", ""},
        Case{"a\xFF" "b \xE4\xB8", "a@0-1 b@2-3"},                           // bad byte, truncated sequence
        Case{"\xED\xA0\x80z\xC0\xAF", "z@3-4"}));                            // encoded surrogate, overlong form

TEST(Tokenize, StopsWhenTheReceiverAsks) {
  const std::string text = "one two three";
  int seen = 0;
  // Returns 0 for the first token and 7 for the second; Tokenize must hand that 7 back and never
  // deliver "three".
  auto stop_at_second = [](void* ctx, const char*, int, int, int) { return ++*static_cast<int*>(ctx) == 2 ? 7 : 0; };
  EXPECT_EQ(Tokenize(text.data(), static_cast<int>(text.size()), nullptr, stop_at_second, &seen), 7);
  EXPECT_EQ(seen, 2);
}

class DictionaryWords : public testing::TestWithParam<Case> {};

TEST_P(DictionaryWords, LongestWordWinsWithoutCuttingARun) {
  // Built once for all cases. The lines include blank ones, surrounding spaces, CRLF endings,
  // full-width letters and invalid bytes.
  static const Dictionary dict =
      Dictionary::FromText("北京\n\n  北京大学 \r\nNew York\nC++\n天安门\r\nＸＹ\nab\n\xFF\xFE\n");
  EXPECT_EQ(Tokens(GetParam().text, &dict), GetParam().tokens);
}

// "北京大" falls back to 北京 because 北京大学 doesn't fit, and 大 is left alone. A dictionary word may
// contain a blank or punctuation, as "new york" and "c++" show, but a bad byte inside it prevents
// the match.
INSTANTIATE_TEST_SUITE_P(
    Texts, DictionaryWords,
    testing::Values(
        Case{"我爱北京天安门", "我@0-3 爱@3-6 北京@6-12 天安门@12-21"},
        Case{"北京大学", "北京大学@0-12"},
        Case{"北京大", "北京@0-6 大@6-9"},
        Case{"北", "北@0-3"},
        Case{"NEW YORK city", "new york@0-8 city@9-13"},
        Case{"new yorker", "new@0-3 yorker@4-10"},  // the word would end inside "yorker"
        Case{"c++ code", "c++@0-3 code@4-8"},
        Case{"xy abc", "xy@0-2 abc@3-6"},            // "ab" is shorter than the run "abc"
        Case{"北\xFF京", "北@0-3 京@4-7"}));

TEST(Dictionary, SkipsBlankInvalidAndOneCharacterLines) {
  // Only 北京 counts, and its second line adds nothing; "x" is dropped as a single character.
  EXPECT_EQ(Dictionary::FromText("北京\n\n \r\n\xFF\xFE\nx\n北京\n").size(), 1u);
  EXPECT_TRUE(Dictionary::FromText("").empty());
}

}  // namespace
