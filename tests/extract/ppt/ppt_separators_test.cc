// Neighbouring text atoms, text boxes and slides of presentations stay separate words once gleand's
// dispatcher has read and cleaned them. Each atom ends with a comma, where the tokenizer splits
// words as it does at spaces, so the checks read each run of commas and spaces as one space.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/answer_of.h"
#include "extract/convert/convert.h"
#include "extract/convert/fix_utf.h"
#include "extract/doc/compound_file_builder.h"
#include "extract/ppt/ppt.h"
#include "extract/ppt/records.h"

namespace quorvel::extract::ppt {
namespace {

using testing::BuildCompoundFile;
using testing::Utf16Le;

TEST(PptSeparators, RealPresentationKeepsNeighbouringAtomsAndSlidesApart) {
  struct Case {
    const char* name;
    const char* neighbours;  // the last word of one atom, a space, the first word of the next, ...
  } cases[] = {
      {"notes page fields and the first text box", "* Quarterly review"},
      {"text boxes of one slide", "review 季度报告 café"},
      {"last text box of a slide and the next slide's first", "café Second slide"},
  };
  const TextResult r = convert::GetText(std::string(QUORVEL_FIXTURES) + "/ppt/deck.ppt");
  ASSERT_EQ(r.error, "");
  for (const auto& c : cases) EXPECT_TRUE(HasWord(Spaced(r.text), c.neighbours)) << c.name << ": " << r.text;
}

TEST(PptSeparators, PowerPointLayoutKeepsEveryWordApart) {
  // outline.ppt: titles and bodies in the slide list, a text box, table cells and notes in the
  // drawings; character atoms for the Chinese texts, byte atoms for the Latin ones.
  struct Case {
    const char* name;
    const char* neighbours;
  } cases[] = {
      {"title and body of a slide", "review Revenue"},
      {"paragraph end in a character atom", "grew Costs"},
      {"line break in a character atom", "fell margins"},
      {"paragraph end before Chinese", "widened 利润增长 steady"},
      {"a slide's body and the next slide's title", "steady Café"},
      {"paragraph end in a byte atom", "beans Robusta"},
      {"line break in a byte atom", "beans dark"},
      {"centred title and subtitle", "you Questions"},
      {"the slide list and the first text box", "welcome Draft"},
      {"a text box and the next slide's table", "only Region"},
      {"table cells of a row", "Region Sales"},
      {"table rows", "Sales North"},
      {"the last table cell and the first notes page", "1200 Speaker"},
      {"paragraph end in notes", "first second"},
      {"one notes page and the next", "point Ask"},
      {"Chinese in notes", "about 北京 office"},
  };
  const TextResult r = convert::GetText(std::string(QUORVEL_FIXTURES) + "/ppt/outline.ppt");
  ASSERT_EQ(r.error, "");
  const std::string words = Spaced(r.text);
  for (const auto& c : cases) EXPECT_TRUE(HasWord(words, c.neighbours)) << c.name << ": " << r.text;
  EXPECT_EQ(words,
            "季度报告 Quarterly review Revenue grew Costs fell margins widened 利润增长 steady Café prices Arabica "
            "beans Robusta beans dark roast Thank you Questions welcome Draft only Region Sales North 1200 "
            "Speaker notes first second point Ask about 北京 office ");
}

std::string Atom(std::uint16_t type, const std::string& body) {
  std::string h(8, '\0');
  testing::PutU16(h, 0, 0x000F);
  testing::PutU16(h, 2, type);
  testing::PutU32(h, 4, static_cast<std::uint32_t>(body.size()));
  return h + body;
}
std::string Chars(std::u16string_view text) { return Atom(kTextCharsAtom, Utf16Le(text)); }
std::string TextBox(const std::string& atoms) { return Atom(kShapeContainer, Atom(kClientTextbox, atoms)); }
std::string Slide(const std::string& shapes) {
  return Atom(kSlide, Atom(kDrawing, Atom(kDrawingContainer, Atom(kShapeGroupContainer, shapes))));
}

TEST(PptSeparators, WhatThePresentationSeparatesStaysApart) {
  struct Case {
    const char* name;
    std::string stream;
  } cases[] = {
      {"atoms of one text box", TextBox(Chars(u"alpha") + Chars(u"bravo") + Chars(u"charlie"))},
      {"text boxes of one slide", Slide(TextBox(Chars(u"alpha")) + TextBox(Chars(u"bravo")) + TextBox(Chars(u"charlie")))},
      {"slides", Atom(kDocument, Slide(TextBox(Chars(u"alpha"))) + Slide(TextBox(Chars(u"bravo"))) +
                                     Slide(TextBox(Chars(u"charlie"))))},
      {"outline and slide", Atom(kSlideListWithText, Chars(u"alpha") + Chars(u"bravo")) + Slide(TextBox(Chars(u"charlie")))},
      {"byte and character atoms", Atom(kTextBytesAtom, "alpha") + Chars(u"bravo") + Atom(kTextBytesAtom, "charlie")},
      {"a notes page", Atom(kNotes, Chars(u"alpha")) + Slide(TextBox(Chars(u"bravo") + Chars(u"charlie")))},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> file = BuildCompoundFile({{"PowerPoint Document", c.stream}});
    const TextResult r = AnswerOf([&] { return ConvertBytes(file.data(), file.size()); });
    EXPECT_EQ(r.error, "") << c.name;
    EXPECT_EQ(Spaced(convert::CleanText(r.text)), "alpha bravo charlie ") << c.name << ": " << r.text;
  }
}

}  // namespace
}  // namespace quorvel::extract::ppt
