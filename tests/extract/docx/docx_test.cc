/*
 * Checks the text and errors that DOCX conversion gives, with stored fixtures for whole documents
 * and archives built in memory for single rules. Small builders wrap a fragment of markup in a
 * root element, Convert zips the named members and converts the resulting bytes, and AnswerOf
 * turns the outcome into a text and an error to compare. The cases cover how parts are joined,
 * damaged parts, the text limit and the separation of neighbouring content.
 */
#include "extract/docx/docx.h"

#include <gtest/gtest.h>

#include "extract/answer_of.h"
#include "extract/zip/zip_maker.h"

namespace quorvel::extract::docx {
namespace {

using quorvel::testing::Bytes;
using quorvel::testing::Fixture;
using quorvel::testing::MakeZip;
using quorvel::testing::Members;

// The root w:x is no real Word element: it gives the fragment a single root and binds the w prefix
// that its tags use.
std::string Part(const std::string& inner) {
  return "<w:x xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main'>" + inner + "</w:x>";
}

std::string Convert(const Members& members) {
  std::string zip = MakeZip(members);
  return ConvertDocxBytes(Bytes(zip), zip.size());
}

TEST(ConvertDocx, RealDocumentGivesHeaderBodyAndFooterWithoutFieldCodes) {
  Properties props;
  TextResult r = AnswerOf([&] { return ConvertDocx(Fixture("docx/report.docx"), &props); });
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text,
            "\nHeader alpha 页眉\n"                      // header1.xml
            "\n"                                          // between headers and body
            "\nQuarterly report\n季度报告：销售额增长。"  // document.xml
            "\n"                                          // between body and footers
            "\nFooter omega 页脚 1\n");                   // footer1.xml: the field's result, not " PAGE "
  EXPECT_EQ(props["language"], "en-US");
}

// Each header and footer ends with a newline, and one more newline stands on either side of the
// body even when there is none. So header H and footer F without a document part give "H\n" + "\n"
// + "" + "\n" + "F\n". In the first case header2 is listed after the footer and still lands ahead
// of the body.
TEST(ConvertDocx, PartsAreJoinedAsHeadersBodyFooters) {
  struct Case {
    const char* name;
    Members members;
    std::string want;
  } cases[] = {
      {"two headers, body, one footer",
       {{"word/header1.xml", Part("<w:t>H1</w:t>")},
        {"word/document.xml", Part("<w:t>B</w:t>")},
        {"word/footer1.xml", Part("<w:t>F</w:t>")},
        {"word/header2.xml", Part("<w:t>H2</w:t>")}},
       "H1\nH2\n\nB\nF\n"},
      {"no document part", {{"word/header1.xml", Part("<w:t>H</w:t>")}, {"word/footer3.xml", Part("<w:t>F</w:t>")}},
       "H\n\n\nF\n"},
      {"dot of the pattern matches any character", {{"word/header1Axml", Part("<w:t>H</w:t>")}}, "H\n\n\n"},
      {"other parts are not read",
       {{"word/styles.xml", Part("<w:t>S</w:t>")}, {"word/headerX.xml", Part("<w:t>X</w:t>")},
        {"word/document.xml", Part("<w:t>B</w:t>")}},
       "\nB\n"},
      {"field codes and scripts give no text",
       {{"word/document.xml", Part("<w:r><w:instrText> PAGE </w:instrText></w:r><w:t>1</w:t><script>x</script>")}},
       "\n1\n"},
  };
  for (const auto& c : cases) {
    TextResult r = AnswerOf([&] { return Convert(c.members); });
    EXPECT_EQ(r.error, "") << c.name;
    EXPECT_EQ(r.text, c.want) << c.name;
  }
}

// One broken part empties the whole answer even if others parse: the first case has a sound body
// and fails on its core properties alone.
TEST(ConvertDocx, DamagedPartsFailTheWholeDocument) {
  struct Case {
    Members members;
    std::string error_prefix;
  } cases[] = {
      {{{"word/document.xml", Part("<w:t>B</w:t>")}, {"docProps/core.xml", "<cp:core><dc:title>"}},
       "error parsing 'docProps/core.xml': XML syntax error on line 1"},
      {{{"word/header1.xml", Part("<w:t>H</w:t>")}, {"word/document.xml", "<w:x><w:t>B</w:x>"}},
       "error parsing 'word/document.xml': XML syntax error"},
  };
  for (const auto& c : cases) {
    TextResult r = AnswerOf([&] { return Convert(c.members); });
    EXPECT_EQ(r.text, "");
    // With position 0, rfind matches only at the start, so whatever the parser adds after the
    // prefix is left open.
    EXPECT_EQ(r.error.rfind(c.error_prefix, 0), 0u) << r.error;
  }
  TextResult bad = AnswerOf([&] { return ConvertDocx(Fixture("docx/report-badxml.docx")); });
  EXPECT_EQ(bad.text, "");
  EXPECT_EQ(bad.error.rfind("error parsing 'word/document.xml': ", 0), 0u) << bad.error;
}

// ConvertDocx is called without AnswerOf here, so that the exception itself reaches the check.
TEST(ConvertDocx, FilesThatAreNoArchiveRaise) {
  for (const char* name : {"docx/report-truncated.docx", "docx/not-a-zip.docx", "docx/missing.docx"}) {
    EXPECT_THROW(ConvertDocx(Fixture(name)), ExtractFailure) << name;
  }
}

TEST(ConvertDocx, EachPartStopsAtTheTextLimitAndTheOthersAreStillRead) {
  std::string run = "<w:t>" + std::string(1000, 'x') + "</w:t>";
  std::string body;
  // 1300 runs of 1000 characters are 100 runs more than the limit takes. The footer's text then
  // shows that the limit is counted for each part, and the empty error that reaching it is no
  // failure.
  for (int i = 0; i < 1300; ++i) body += run;
  TextResult r = AnswerOf([&] { return Convert({{"word/document.xml", Part(body)}, {"word/footer1.xml", Part("<w:t>after</w:t>")}}); });
  EXPECT_EQ(r.error, "");
  // 1200 runs fill the limit exactly; the 1201st finds it reached.
  EXPECT_EQ(r.text, "\n" + std::string(kTextLimit, 'x') + "\nafter\n");
}

// Binds v and wps beside w because the two text box cases use elements with those prefixes.
std::string WordPart(const std::string& inner) {
  return "<w:document xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main' "
         "xmlns:v='urn:schemas-microsoft-com:vml' "
         "xmlns:wps='http://schemas.microsoft.com/office/word/2010/wordprocessingShape'><w:body>" +
         inner + "</w:body></w:document>";
}

std::string P(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }
// The text goes in unescaped, so a caller can pass markup, as the tab case does to put w:tab
// inside w:t.
std::string R(const std::string& text) { return "<w:r><w:t>" + text + "</w:t></w:r>"; }

// The same three words are expected whether a tab, a break, a cell or a part boundary divides
// them. This pins that the words stay apart and in order, not which separator is used;
// "alphabravo" would fail.
TEST(ConvertDocx, WhatTheDocumentSeparatesStaysApart) {
  struct Case {
    const char* name;
    Members members;
  } cases[] = {
      {"paragraphs", {{"word/document.xml", WordPart(P(R("alpha")) + P(R("bravo")) + P(R("charlie")))}}},
      {"line break", {{"word/document.xml", WordPart(P(R("alpha") + "<w:r><w:br/></w:r>" + R("bravo") +
                                                       "<w:r><w:br w:type='page'/></w:r>" + R("charlie")))}}},
      {"carriage return", {{"word/document.xml", WordPart(P("<w:r><w:t>alpha</w:t><w:cr/><w:t>bravo</w:t>"
                                                            "<w:cr/><w:t>charlie</w:t></w:r>"))}}},
      {"tab", {{"word/document.xml", WordPart(P("<w:r><w:t>alpha</w:t><w:tab/><w:t>bravo</w:t></w:r>" +
                                                 R("<w:tab/>") + R("charlie")))}}},
      {"table cells and rows",
       {{"word/document.xml",
         WordPart("<w:tbl><w:tr><w:tc>" + P(R("alpha")) + "</w:tc><w:tc>" + P(R("bravo")) + "</w:tc></w:tr><w:tr><w:tc>" +
                  P(R("charlie")) + "</w:tc></w:tr></w:tbl>")}}},
      {"cells without a paragraph",
       {{"word/document.xml", WordPart("<w:tbl><w:tr><w:tc>" + R("alpha") + "</w:tc><w:tc>" + R("bravo") +
                                       "</w:tc></w:tr></w:tbl>" + R("charlie"))}}},
      {"text box inside a paragraph",
       {{"word/document.xml",
         WordPart(P(R("alpha") + "<w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + P(R("bravo")) +
                    "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>" + R("charlie")))}}},
      {"drawing text box inside a paragraph",
       {{"word/document.xml",
         WordPart(P(R("alpha") + "<w:r><wps:wsp><wps:txbx><w:txbxContent>" + P(R("bravo")) +
                    "</w:txbxContent></wps:txbx></wps:wsp></w:r>" + R("charlie")))}}},
      {"header, body and footer",
       {{"word/header1.xml", WordPart(R("alpha"))},
        {"word/document.xml", WordPart(R("bravo"))},
        {"word/footer1.xml", WordPart(R("charlie"))}}},
  };
  for (const auto& c : cases) {
    TextResult r = AnswerOf([&] { return Convert(c.members); });
    EXPECT_EQ(r.error, "") << c.name;
    EXPECT_EQ(Words(r.text), "alpha bravo charlie") << c.name << ": " << r.text;
  }
}

}  // namespace
}  // namespace quorvel::extract::docx
