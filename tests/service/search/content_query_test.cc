// Content keywords through the full-text index (the "simple" tokenizer) and by substring.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "search_fixture.h"
#include "service/category_query.h"
#include "service/config/setup.h"
#include "service/search.h"

namespace quorvel::service {
namespace {

using bean::SearchInfo;
using testing::SearchStoresTest;

constexpr const char* kDocs = "commondoc";
const std::string kNone = "/c/none.txt";
const std::string kZh = "/c/zh.txt";
const std::string kEn = "/c/en.txt";
const std::string kMixed = "/c/mixed.txt";
const std::string kAlphabet = "/c/alphabet.txt";

// Seeds five files whose times fall from 40 to 5, so matches come back in the order zh, en, mixed,
// alphabet. The row without text guards against a search that returns files merely because they
// are in the category.
class ContentTest : public SearchStoresTest {
 protected:
  void SetUp() override {
    SearchStoresTest::SetUp();
    if (HasFatalFailure()) return;
    Add(kDocs, {kNone, 40, 1, "txt"});  // no text: never a content match
    Add(kDocs, {kZh, 30, 1, "txt"});
    Add(kDocs, {kEn, 20, 1, "txt"});
    Add(kDocs, {kMixed, 10, 1, "txt"});
    Add(kDocs, {kAlphabet, 5, 1, "txt"});
    AddText(kDocs, kZh, "我们在北京开会讨论搜索引擎的设计");
    AddText(kDocs, kEn, "The Quick brown fox jumps over the lazy dog");
    AddText(kDocs, kMixed, "北京 weather report: quick summary");
    AddText(kDocs, kAlphabet, "alphabet soup");
  }

  // Both variants get the same request, so a difference between their results comes from the
  // matching alone.
  bean::FileInfoList Search(const std::string& keyword, bool full_text, const std::string& count = "") {
    SearchInfo request;
    request.Keyword = keyword;
    request.Count = count;
    return SearchOne(request, kDocs, full_text ? ContentMatch::kFullText : ContentMatch::kSubstring);
  }
};

// There are two expected lists because the index matches whole words while the substring search
// also finds parts of words: alpha finds alphabet soup by substring only.
struct ContentCase {
  const char* name;
  std::string keyword;
  std::vector<std::string> full_text;  // rows found through the index
  std::vector<std::string> substring;  // rows found by substring
};

void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

class ContentCaseTest : public ContentTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(ContentCaseTest, FindsTheRowsWhoseTextMatches) {
  const auto fts = Search(GetParam().keyword, true);
  EXPECT_EQ(Ids(fts.FileInfos), GetParam().full_text) << "full text";
  EXPECT_EQ(fts.Total, static_cast<std::int64_t>(GetParam().full_text.size()));
  const auto sub = Search(GetParam().keyword, false);
  EXPECT_EQ(Ids(sub.FileInfos), GetParam().substring) << "substring";
}

// The index drops punctuation, so ^quick finds quick, while the substring search wants the caret
// itself and finds nothing. As a prefix query alpha* would find alphabet, as an operator OR would
// find quick, and as a wildcard b%n would find brown. The two characters of 北开 both occur in the
// Chinese text but not side by side, so neither variant matches.
INSTANTIATE_TEST_SUITE_P(
    Table, ContentCaseTest,
    ::testing::Values(
        ContentCase{"chinese_word", "北京", {kZh, kMixed}, {kZh, kMixed}},
        ContentCase{"chinese_adjacent_ideographs", "京开", {kZh}, {kZh}},
        ContentCase{"chinese_not_adjacent", "北开", {}, {}},
        ContentCase{"english_any_case", "QUICK", {kEn, kMixed}, {kEn, kMixed}},
        ContentCase{"all_terms", "quick fox", {kEn}, {kEn}},
        ContentCase{"alternatives", "fox|北京", {kZh, kEn, kMixed}, {kZh, kEn, kMixed}},
        ContentCase{"word_part_is_no_word", "alpha", {}, {kAlphabet}},
        // Query syntax in a keyword is searched as text, never obeyed.
        ContentCase{"prefix_star", "alpha*", {}, {}},
        ContentCase{"or_operator", "quick OR nothing", {}, {}},
        ContentCase{"column_filter", "content:quick", {}, {}},
        ContentCase{"initial_token", "^quick", {kEn, kMixed}, {}},
        ContentCase{"quoted", "\"quick\"", {kEn, kMixed}, {}},
        ContentCase{"lone_quote", "\"", {}, {}},
        ContentCase{"near_group", "NEAR(quick fox)", {}, {}},
        ContentCase{"punctuation_only", "***", {}, {}},
        ContentCase{"like_wildcard", "b%n", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContentTest, AFullPageOfContentMatchesHasNoTotal) {
  for (bool full_text : {true, false}) {
    // Two rows contain the keyword, so a count of 1 fills the page. A content search then reports
    // -1 as its total, where a search by filters alone still counts all matches.
    const auto got = Search("北京", full_text, "1");
    EXPECT_EQ(Ids(got.FileInfos), std::vector<std::string>{kZh});
    EXPECT_EQ(got.Total, -1) << full_text;
  }
}

TEST_F(ContentTest, WithoutShowAbstractNoFragment) {
  // Using at makes an empty result throw, so the check cannot pass without a row.
  for (bool full_text : {true, false}) EXPECT_EQ(Search("quick", full_text).FileInfos.at(0).Fragment, "");
}

TEST_F(ContentTest, FullTextFragmentIsASnippetAroundTheMatch) {
  std::string text;
  // Makes 300 different words, and with the two added below the text has 302 tokens, far more than
  // one abstract holds. The match sits near the end, so the snippet has to drop the beginning.
  for (int i = 0; i < 300; ++i) text += "w" + std::to_string(i) + " ";
  text += "target tail";
  Add(kDocs, {"/c/long.txt", 1, 1, "txt"});
  AddText(kDocs, "/c/long.txt", text);

  SearchInfo request;
  request.Keyword = "target";
  request.ShowAbstract = true;
  const auto got = ComplexSearch(Deps(), request, {kDocs});
  ASSERT_EQ(got.FileInfos.size(), 1u);
  const std::string& fragment = got.FileInfos[0].Fragment;
  EXPECT_THAT(fragment, ::testing::StartsWith("..."));
  EXPECT_THAT(fragment, ::testing::HasSubstr("target tail"));
  // at most 100 tokens (the default abstract size) of the 302
  EXPECT_LE(std::count(fragment.begin(), fragment.end(), ' '), 100);
  // The lower bound shows that the snippet really uses the configured size and is not just a few
  // words around the match.
  EXPECT_GT(std::count(fragment.begin(), fragment.end(), ' '), 50);

  SearchInfo chinese;
  chinese.Keyword = "北京";
  chinese.ShowAbstract = true;
  const auto zh = ComplexSearch(Deps(), chinese, {kDocs});
  ASSERT_FALSE(zh.FileInfos.empty());
  // The text is 16 characters long and fits whole, so no dots are added. It comes first because
  // its file is newer than the other match.
  EXPECT_EQ(zh.FileInfos[0].Fragment, "我们在北京开会讨论搜索引擎的设计");
}

// Substring fragments: abstract_size characters from 20 before the furthest first occurrence.
struct FragmentCase {
  // The abstract_size of a case is counted in characters, and 100 stands for the default setup.
  const char* name;
  std::string text;
  std::string keyword;
  std::int64_t abstract_size;
  std::string fragment;
};

void PrintTo(const FragmentCase& c, std::ostream* os) { *os << c.name; }

// The digits repeat every ten places, so a fragment cut at a slightly wrong position differs from
// the expected one. They also hold no letters, so a keyword cannot occur in the filler by
// accident.
std::string Digits(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>('0' + i % 10);
  return out;
}

// Each character takes three bytes in UTF-8, so counting bytes would give a different cut.
std::string Han(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "字";
  return out;
}

class SubstringFragmentTest : public ContentTest, public ::testing::WithParamInterface<FragmentCase> {};

TEST_P(SubstringFragmentTest, CutsAroundTheFurthestFirstMatch) {
  // The current setup is read first and one field changed, because SetSetup takes the whole
  // configuration and the other settings should keep their values.
  if (GetParam().abstract_size != 100) {
    config::SetupConfig setup = setup_->GetSetup();
    setup.AbstractSize = GetParam().abstract_size;
    setup_->SetSetup(setup);
  }
  Add(kDocs, {"/c/frag.txt", 1, 1, "txt"});
  AddText(kDocs, "/c/frag.txt", GetParam().text);
  SearchInfo request;
  request.Keyword = GetParam().keyword;
  request.ShowAbstract = true;
  // Restricts the search to the file just added. The fixture's own texts also contain 北京, so
  // without this the Chinese case would return more than one row.
  request.FileName = "frag";
  request.SearchSource = 1;  // substring
  const auto got = ComplexSearch(Deps(), request, {kDocs});
  ASSERT_EQ(got.FileInfos.size(), 1u);
  EXPECT_EQ(got.FileInfos[0].Fragment, GetParam().fragment);
}

// Counted from 1, Needle starts at 51 and pin at 257, after 50 digits, 6 letters and 200 digits.
// The tail of 300 digits leaves enough text for the longest abstract.
const std::string kLong = Digits(50) + "Needle" + Digits(200) + "pin" + Digits(300);

// Positions count from 1 while std::string::substr counts from 0, so a fragment starting at 257 -
// 20 = 237 is written as substr(236, 100). Near the start, needle is at 5, and 20 before it would
// be negative, so the cut begins at 0. Position 0 holds no character but uses up one of the 100,
// which leaves 99. In the Chinese case, 20 characters before the match, its 2 and 78 after it make
// 100.
INSTANTIATE_TEST_SUITE_P(
    Table, SubstringFragmentTest,
    ::testing::Values(
        // "needle" at 51: from 31, 100 characters
        FragmentCase{"one_term_any_case", kLong, "NEEDLE", 100, kLong.substr(30, 100)},
        // "pin" at 257 is the furthest of the two
        FragmentCase{"furthest_of_alternatives", kLong, "needle|pin", 100, kLong.substr(236, 100)},
        FragmentCase{"bigger_abstract", kLong, "needle", 300, kLong.substr(30, 300)},
        // a match within the first 20 characters: substr from 0 gives one character less
        FragmentCase{"match_near_the_start", "abc needle " + Digits(200), "needle", 100,
                     ("abc needle " + Digits(200)).substr(0, 99)},
        // characters, not bytes: the match at 41 starts the fragment at character 21
        FragmentCase{"counts_characters", Han(40) + "北京" + Han(200), "北京", 100, Han(20) + "北京" + Han(78)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::service
