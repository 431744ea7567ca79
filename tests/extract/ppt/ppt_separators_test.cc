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
