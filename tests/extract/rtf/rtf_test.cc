/*
 * Checks the RTF stripper at three levels: StripRichText on strings in memory, StripRichTextFormat
 * on fixture files, and convert::GetText, whose answer has also been cleaned up to a single line.
 * The first two are mostly compared byte for byte, tabs and newlines included. After the clean-up
 * those separators have become spaces, so the dispatcher's answer is checked word by word instead.
 * Most tests loop over a table and print the case's name or file on failure, so one bad case does
 * not hide the others.
 */
#include "extract/util/rtf/rtf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/answer_of.h"
#include "extract/convert/convert.h"
#include "extract/util/text_result.h"

namespace quorvel::extract::rtf {
namespace {

std::string Fixture(const std::string& name) { return std::string(QUORVEL_FIXTURES) + "/rtf/" + name; }

// Each case isolates one rule of the reader. Escaped bytes such as \'c4\'e3 are gathered into a
// run and decoded together, since one character may need several of them; a run still open at the
// end of the input is dropped.
TEST(StripRichText, TokensGiveTheirText) {
  struct Case {
    const char* name;
    std::string rtf;
    std::string want;
  } cases[] = {
      {"paragraph", R"({\rtf1\ansi Hello\par World})", "Hello\nWorld"},
      {"optional destination dropped, text after it kept", R"({\rtf1 {\*\foo hidden {x}}kept})", "kept"},
      {"tables and metadata dropped",
       R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red0;}{\stylesheet{\s0 Normal;}}{\info{\title T}}{\pict 0a1b}Body})",
       "Body"},
      {"unicode with one fallback", R"(\u8212?x)", "\u2014x"},
      {"uc2 skips two escapes", R"(\uc2\u8212\'3f\'3fx)", "\u2014x"},
      {"fallback skip counts characters after the eaten space", R"(\u20013 ab)", "\u4E2Db"},
      {"negative unicode argument", R"(\u-3913?)", "\uF0B7"},
      {"surrogate half is a replacement character", R"(\u55357?)", "\uFFFD"},
      {"known code page", R"(\ansicpg1252 caf\'e9 \'80)", "caf\u00E9 \u20AC"},
      {"GBK bytes without a known code page", R"(\ansicpg936 \'d6\'d0\'ce\'c4!)", "\u4E2D\u6587!"},
      {"a brace closes the escape run", R"({\'c4\'e3}x)", "\u4F60x"},
      {"an escape run open at the end is not written", R"(x\'c4\'e3)", "x"},
      {"invalid GB18030 bytes become replacement characters", R"(\'81\'20.)", "\uFFFD .", },
      {"upper-case PAR is no paragraph", R"(\PAR x)", "x"},
      {"escaped symbols", R"(a\~b\{c\}\\d\-e)", "a\u00A0b{c}\\de"},
      {"text words", R"(\tab\emdash\bullet\ldblquote q\rdblquote\sect)", "\t\u2014\u2022\u201Cq\u201D\n\n"},
      {"words are cut at 32 letters", R"(\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab)", "ab"},
      {"stray closing braces are ignored", "}}a{b}", "ab"},
      {"line breaks are no text", "a\r\nb\n", "ab"},
      {"bytes that are no UTF-8 pass as they are", "a\xff\xfe", "a\xff\xfe"},
  };
  for (const auto& c : cases) EXPECT_EQ(StripRichText(c.rtf), c.want) << c.name;
}

// Whatever ends a paragraph, line, cell, row, page or section gives white space, so the words on
// either side stay apart; a field shows its result and hides its instruction.
TEST(StripRichText, SeparatorsKeepWordsApart) {
  struct Case {
    const char* name;
    std::string rtf;
    // A cell ends in a tab and a row in a newline, so a row's last cell leaves a tab before the
    // newline: "foo\tbar\t\n". In the nested case the \nestrow inside the optional group is hidden
    // with it, and only the one after the group gives a newline. A backslash before CR LF makes
    // one break, not two.
    std::string want;
  } cases[] = {
      {"table cells and rows",
       R"({\rtf1\trowd\cellx1000\cellx2000 foo\cell bar\cell\row\trowd 1\cell 1\cell\row})",
       "foo\tbar\t\n1\t1\t\n"},
      {"nested table cells and rows",
       R"(a\nestcell b\nestcell{\*\nesttableprops\trowd\nestrow}\nestrow c)", "a\tb\t\nc"},
      {"section and page breaks", R"(a\sect b\page c)", "a\n\nb\n\nc"},
      {"paragraph and line", R"(a\par b\line c)", "a\nb\nc"},
      {"backslash before LF", "A\\\nB\\\nC", "A\nB\nC"},
      {"backslash before CR LF", "A\\\r\nB", "A\nB"},
      {"backslash before CR", "A\\\rB", "A\nB"},
      {"backslash before a line end in a destination", "{\\*\\foo a\\\nb}c", "c"},
      {"hyperlink shows its result",
       R"(see {\field{\*\fldinst HYPERLINK "http://hidden.example"}{\fldrslt linkword}} end)",
       "see linkword end"},
      {"field without an optional instruction", R"({\field{\fldinst PAGE}{\fldrslt 3}})", "3"},
      {"field inside an instruction is hidden",
       R"({\field{\*\fldinst IF {\field{\*\fldinst MERGEFIELD x}{\fldrslt inner}} = 1}{\fldrslt outer}})",
       "outer"},
      {"non-breaking hyphen", R"(well\_known)", "well-known"},
  };
  for (const auto& c : cases) EXPECT_EQ(StripRichText(c.rtf), c.want) << c.name;
}

// The single byte beyond the limit tells a text that is too long from one that fits exactly.
TEST(StripRichText, OutputStopsGrowingOnceLongerThanTheLimit) {
  std::string rtf = "{\\rtf1 " + std::string(kTextLimit + 1, 'x') + "\\par more text}";
  std::string text = StripRichText(rtf);
  EXPECT_EQ(text.size(), kTextLimit + 1);
  // Together with the size this shows that neither the paragraph's newline nor the words after it
  // were added.
  EXPECT_EQ(text.find_first_not_of('x'), std::string::npos);
}

// Groups below the depth limit must still be counted, or their closing braces would end outer
// groups too early. The optional group after them shows that the state is back at the top level:
// its text is hidden and the b behind it is kept.
TEST(StripRichText, DeepNestingIsBoundedAndStillBalanced) {
  const std::size_t depth = 3 * kMaxGroupDepth;
  std::string rtf = std::string(depth, '{') + "a" + std::string(depth, '}') + "{\\*\\x hidden}b";
  EXPECT_EQ(StripRichText(rtf), "ab");
}

TEST(StripRichTextFormat, RealDocuments) {
  struct Case {
    const char* file;
    // A file that cannot be read gives an empty text here, not an exception.
    std::string want;
  } cases[] = {
      {"gbk.rtf", "Meeting \u4F1A\u8BAE\u7EAA\u8981\n\u4E2D\u6587\u6D4B\u8BD5 2024\n"},
      {"unicode.rtf", "Price\u00A0list \u2014 caf\u00E9 \u4E2D\u6587\nkept\ntab\tend\n"},
      {"missing.rtf", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StripRichTextFormat(Fixture(c.file)), c.want) << c.file;

  std::string letter = StripRichTextFormat(Fixture("letter.rtf"));
  for (const char* want : {"Dear customer,", "\u611F\u8C22\u60A8\u7684\u6765\u4FE1\u3002", "Caf\u00E9 cr\u00E8me"})
    EXPECT_NE(letter.find(want), std::string::npos) << want << " in " << letter;
  // An empty letter would pass this loop on its own; the searches above rule that out.
  for (const char* hidden : {"Secret title", "Times New Roman", "Normal;", "LibreOffice"})
    EXPECT_EQ(letter.find(hidden), std::string::npos) << hidden;
}

// Whether the dispatcher's cleaned text (one line, words apart by spaces) holds word as a word of
// its own.
// A document written by LibreOffice with a table, a hyperlink, a line break, a tab and a page
// break, read by the dispatcher: every unit's words are words of their own, and the hyperlink's
// address stays hidden.
TEST(StripRichTextFormat, WrittenDocumentKeepsItsWordsApart) {
  // Goes through the dispatcher and not the stripper alone, because words can also be joined by
  // the clean-up.
  const TextResult r = convert::GetText(Fixture("separators.rtf"));
  ASSERT_EQ(r.error, "");
  // A plain search would accept "cellonecelltwo" for "cellone"; HasWord demands the separation.
  for (const char* want :
       {"alphaword", "first", "paragraph", "betaword", "second", "lineone", "linetwo", "tabone",
        "tabtwo", "cellone", "celltwo", "cellthree", "cellfour", "visit", "linkword", "notedword",
        "commentedword", "pageone", "pagetwo"})
    EXPECT_TRUE(HasWord(r.text, want)) << want << " in " << r.text;
  // Here a plain search is the stricter test, as it also finds the address glued to other text.
  for (const char* hidden : {"HYPERLINK", "hiddenurl"})
    EXPECT_EQ(r.text.find(hidden), std::string::npos) << hidden << " in " << r.text;
}

// The first word of every paragraph is a word of its own once the dispatcher has cleaned the text.
TEST(StripRichTextFormat, FirstWordOfEachParagraphIsFoundAfterTheCleanUp) {
  struct Case {
    const char* file;
    // Only spaces part words, so Chinese text and the "Café" that follows it without a space count
    // as one word.
    std::vector<std::string> first_words;
  } cases[] = {
      {"letter.rtf", {"Dear", "感谢您的来信。Café"}},
      {"gbk.rtf", {"Meeting", "中文测试"}},
      {"unicode.rtf", {"Price", "kept", "tab"}},
      {"separators.rtf", {"alphaword", "betaword", "lineone", "tabone", "visit", "pagetwo"}},
  };
  for (const Case& c : cases) {
    const TextResult r = convert::GetText(Fixture(c.file));
    // An error in one file is reported without ending the loop, so the remaining files are still
    // read.
    EXPECT_EQ(r.error, "") << c.file;
      for (const std::string& want : c.first_words)
      EXPECT_TRUE(HasWord(r.text, want)) << want << " in " << c.file << ": " << r.text;
  }
}

TEST(StripRichTextFormat, DamagedDocumentsGiveWhatTheyHold) {
  // A cut-off file still yields the text that precedes the cut.
  EXPECT_NE(StripRichTextFormat(Fixture("letter-truncated.rtf")).find("Dear customer,"), std::string::npos);
  // Unbalanced groups after "{\*" make everything ignorable.
  EXPECT_EQ(StripRichTextFormat(Fixture("letter-corrupt.rtf")), "");
}

}  // namespace
}  // namespace quorvel::extract::rtf
