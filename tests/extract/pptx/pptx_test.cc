/*
 * Checks that pptx conversion keeps the text of slides and notes, in archive order, and leaves out
 * other parts. Slide and the smaller builders write XML by hand, and Convert packs it into an
 * in-memory zip and converts the bytes, while tests of real decks go through ConvertText and a
 * fixture path. Most conversions run inside AnswerOf, which lets a test look at text and error
 * side by side. The exact newlines are pinned in two tests; the separation test compares words
 * only.
 */
#include "extract/pptx/pptx.h"

#include <gtest/gtest.h>

#include "extract/answer_of.h"
#include "extract/zip/zip_maker.h"

namespace quorvel::extract::pptx {
namespace {

using quorvel::testing::Bytes;
using quorvel::testing::Fixture;
using quorvel::testing::MakeZip;
using quorvel::testing::Members;

// The text goes in unescaped, so a caller can pass markup that closes the run and opens another
// one.
std::string Slide(const std::string& text) {
  return "<p:sld xmlns:p='p' xmlns:a='a'><a:p><a:r><a:t>" + text + "</a:t></a:r></a:p></p:sld>";
}

// Members enter the archive in the order given, which the order test relies on.
std::string Convert(const Members& members) {
  std::string zip = MakeZip(members);
  return ConvertPptxBytes(Bytes(zip), zip.size());
}

TEST(ConvertPptx, RealPresentationGivesSlidesAndNotes) {
  TextResult r = AnswerOf([&] { return ConvertText(Fixture("pptx/deck.pptx")); });
  EXPECT_EQ(r.error, "");
  for (const char* want : {"Roadmap overview", "产品路线图", "Second slide 第二页", "Speaker notes 演讲备注"})
    EXPECT_NE(r.text.find(want), std::string::npos) << want << " in " << r.text;
  EXPECT_EQ(r.text.front(), '\n');
  EXPECT_EQ(r.text.back(), '\n');
}

// Slide two precedes slide one in the archive and stays first in the text, so the number in the
// name does not sort. The rels and layout parts hold text too, and its absence from the result
// shows they are skipped.
TEST(ConvertPptx, SlidesAndNotesComeInArchiveOrder) {
  TextResult r = AnswerOf([&] { return Convert({{"ppt/notesSlides/notesSlide1.xml", Slide("note")},
                          {"ppt/slides/_rels/slide1.xml.rels", Slide("rels")},
                          {"ppt/slideLayouts/slideLayout1.xml", Slide("layout")},
                          {"ppt/slides/slide2.xml", Slide("two")},
                          {"ppt/slides/slide1.xml", Slide("one")}}); });
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text, "\n\nnote\ntwo\none\n");
}

TEST(ConvertPptx, FailuresOfFileArchiveAndParts) {
  TextResult missing = AnswerOf([&] { return ConvertText(Fixture("pptx/missing.pptx")); });
  EXPECT_EQ(missing.text, "");
  EXPECT_NE(missing.error.find("No such file or directory"), std::string::npos);

  // This call stands outside AnswerOf so that the exception type itself can be checked.
  EXPECT_THROW(ConvertText(Fixture("pptx/deck-truncated.pptx")), ExtractFailure);

  TextResult bad = AnswerOf([&] { return ConvertText(Fixture("pptx/deck-badxml.pptx")); });
  EXPECT_EQ(bad.text, "");
  // rfind from position 0 is a prefix test: the error must begin with the failing part's name,
  // while the parser's own words after it stay open.
  EXPECT_EQ(bad.error.rfind("error parsing 'ppt/slides/slide2.xml': ", 0), 0u) << bad.error;
}

TEST(ConvertPptx, EverySlideIsReadUpToTheLimit) {
  std::string big(kTextLimit + 5000, 'y');
  // The inserted tags end the text element after "a" and open a second one for the long run, so
  // one slide has a run below the limit followed by one that passes it.
  TextResult r = AnswerOf([&] { return Convert({{"ppt/slides/slide1.xml", Slide("a</a:t><a:t>" + big)},
                          {"ppt/slides/slide2.xml", Slide("b")}}); });
  EXPECT_EQ(r.error, "");
  // The run that passes the limit goes in whole; the next slide is read all the same.
  EXPECT_EQ(r.text, "\n\na" + big + "\nb\n");
}

std::string Shapes(const std::string& inner) {
  return "<p:sld xmlns:p='p' xmlns:a='a'><p:cSld><p:spTree>" + inner + "</p:spTree></p:cSld></p:sld>";
}
std::string Body(const std::string& paragraphs) {
  return "<p:sp><p:txBody>" + paragraphs + "</p:txBody></p:sp>";
}
std::string AP(const std::string& runs) { return "<a:p>" + runs + "</a:p>"; }
std::string AR(const std::string& text) { return "<a:r><a:t>" + text + "</a:t></a:r>"; }

// Every case must give the same three words. A lost separator would give "alphabravo" and fail,
// while the kind of whitespace between words is left free.
TEST(ConvertPptx, WhatTheSlidesSeparateStaysApart) {
  struct Case {
    const char* name;
    Members members;
  } cases[] = {
      {"paragraphs", {{"ppt/slides/slide1.xml", Shapes(Body(AP(AR("alpha")) + AP(AR("bravo")) + AP(AR("charlie"))))}}},
      {"line break", {{"ppt/slides/slide1.xml", Shapes(Body(AP(AR("alpha") + "<a:br/>" + AR("bravo") + "<a:br/>" +
                                                               AR("charlie"))))}}},
      {"text boxes", {{"ppt/slides/slide1.xml",
                       Shapes(Body(AP(AR("alpha"))) + Body(AP(AR("bravo"))) + Body(AP(AR("charlie"))))}}},
      {"table cells",
       {{"ppt/slides/slide1.xml",
         Shapes("<p:graphicFrame><a:tbl><a:tr><a:tc><a:txBody>" + AP(AR("alpha")) + "</a:txBody></a:tc><a:tc><a:txBody>" +
                AP(AR("bravo")) + "</a:txBody></a:tc></a:tr><a:tr><a:tc><a:txBody>" + AP(AR("charlie")) +
                "</a:txBody></a:tc></a:tr></a:tbl></p:graphicFrame>")}}},
      {"slides and notes",
       {{"ppt/slides/slide1.xml", Shapes(Body(AP(AR("alpha"))))},
        {"ppt/notesSlides/notesSlide1.xml", Shapes(Body(AP(AR("bravo"))))},
        {"ppt/slides/slide2.xml", Shapes(Body(AP(AR("charlie"))))}}},
  };
  for (const auto& c : cases) {
    TextResult r = AnswerOf([&] { return Convert(c.members); });
    EXPECT_EQ(r.error, "") << c.name;
    EXPECT_EQ(Words(r.text), "alpha bravo charlie") << c.name << ": " << r.text;
  }
}

}  // namespace
}  // namespace quorvel::extract::pptx
