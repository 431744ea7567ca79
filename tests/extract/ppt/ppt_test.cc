/*
 * Checks how the text of a presentation is gathered from its record stream, first on stored files
 * and then on streams put together by hand. The helpers nest records by type and length, and
 * ConvertStream wraps the result in a compound file, so the hand-made cases take the same way
 * through ConvertBytes as a real file's bytes. They fix which records are entered, which are
 * skipped whole, and when a bad length is a failure and when it just ends the walk.
 */
#include "extract/ppt/ppt.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "extract/answer_of.h"
#include "extract/doc/compound_file_builder.h"
#include "extract/ppt/records.h"

namespace quorvel::extract::ppt {
namespace {

using testing::BuildCompoundFile;
using testing::Utf16Le;

const std::string kFixtures = std::string(QUORVEL_FIXTURES) + "/ppt/";

// A record: its header (version and instance 0x000F for containers) and body.
std::string Record(std::uint16_t type, const std::string& body, std::uint32_t len) {
  std::string h(8, '\0');
  testing::PutU16(h, 0, 0x000F);
  testing::PutU16(h, 2, type);
  // The length is written as given and not taken from the body, so a case can claim more bytes
  // than follow.
  testing::PutU32(h, 4, len);
  return h + body;
}
std::string Atom(std::uint16_t type, const std::string& body) {
  // Atoms get the same version bits as containers, so these streams give their text only if the
  // walk tells the two apart by record type.
  return Record(type, body, static_cast<std::uint32_t>(body.size()));
}
std::string Container(std::uint16_t type, const std::string& children) {
  return Atom(type, children);
}
std::string Chars(std::u16string_view text) { return Atom(kTextCharsAtom, Utf16Le(text)); }
std::string TextBox(const std::string& atom) {
  return Container(kShapeContainer, Container(kClientTextbox, atom));
}

std::string ConvertStream(const std::string& stream) {
  // The stream has to carry this name, as the reader looks the presentation up by it; the case
  // without it expects kNoDocumentStream.
  std::vector<std::uint8_t> file = BuildCompoundFile({{"PowerPoint Document", stream}});
  return ConvertBytes(file.data(), file.size());
}

// ---- presentations written by LibreOffice

TEST(PptFixture, TextAtomsComeOutInStreamOrderEachFollowedByAComma) {
  TextResult r = AnswerOf([&] { return ConvertText(kFixtures + "deck.ppt"); });
  EXPECT_EQ(r.error, "");
  // The master's placeholder text lies in a record that is skipped whole; the "*" are the
  // slide-number fields of the notes and handout pages.
  EXPECT_EQ(r.text, "*,*,*,*,Quarterly review,季度报告 café,Second slide,");
}

TEST(PptFixture, SlideListTextComesBeforeTheDrawingsWithItsParagraphAndLineMarks) {
  // Laid out as PowerPoint writes it: the placeholders' titles and bodies in the document's slide
  // list, the text box, table cells and notes in the drawings that follow it. Paragraph ends
  // (0x0D) and line breaks (0x0B) inside an atom reach the clean-up as they are.
  TextResult r = AnswerOf([&] { return ConvertText(kFixtures + "outline.ppt"); });
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text,
            "季度报告 Quarterly review,Revenue grew\rCosts fell\vmargins widened\r利润增长 steady,"
            "Café prices,Arabica beans\rRobusta beans\vdark roast,Thank you,Questions welcome,"
            "Draft only,Region,Sales,North,1200,Speaker notes first\rsecond point,Ask about 北京 office,");
}

struct BrokenCase {
  const char* file;
  const char* error_part;
};

// Found by gtest through the namespace of the type. Without it a failing case would be shown as
// raw bytes of the struct, which here are just pointers.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.file; }

class PptBrokenFile : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(PptBrokenFile, RaisesAFailure) {
  try {
    ConvertText(kFixtures + GetParam().file);
    FAIL() << "no failure raised";
  } catch (const ExtractFailure& e) {
    // Searched for anywhere in the message, because the parts around it can differ with the path
    // or the system.
    EXPECT_NE(std::string(e.what()).find(GetParam().error_part), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PptBrokenFile,
                         ::testing::Values(BrokenCase{"truncated.ppt", "ole:"},
                                           BrokenCase{"corrupt-atom.ppt", kFileIssue},
                                           BrokenCase{"not-ole.ppt", "bad signature"},
                                           BrokenCase{"missing.ppt", "No such file"}));

TEST(PptDocument, MissingDocumentStreamRaisesAFailure) {
  std::vector<std::uint8_t> file = BuildCompoundFile({{"Current User", std::string(20, '\0')}});
  EXPECT_THROW(
      {
        try {
          ConvertBytes(file.data(), file.size());
        } catch (const ExtractFailure& e) {
          EXPECT_STREQ(e.what(), kNoDocumentStream);
          // The message is checked inside and the exception then passed on; if it ended here,
          // EXPECT_THROW would report that nothing was thrown.
          throw;
        }
      },
      ExtractFailure);
}

// ---- hand-made record streams

struct WalkCase {
  const char* name;
  std::string stream;
  std::string text;  // expected text, or
  bool file_issue;   // a "file issue" failure
};

const std::vector<WalkCase>& WalkCases() {
  const std::string shapes = TextBox(Chars(u"one")) + TextBox(Chars(u"two"));
  const std::string slide = Container(
      kSlide, Container(kDrawing, Container(kDrawingContainer,
                                            Container(kShapeGroupContainer, shapes))));
  // An empty record must still advance by its 8-byte header, or the walk would not move on. A
  // skipped record that runs past the end finishes the walk and keeps the text, while a text atom
  // that does so, or a header cut short, is a failure. For the huge length, the header ends at
  // position 17, and 17 + 0xFFFFFFFF in 32 bits would wrap to 16, back inside the stream.
  static const std::vector<WalkCase> cases = {
      {"TwoTextBoxesInStreamOrder", Container(kDocument, slide), "one,two,", false},
      {"OutlineBeforeDrawings",
       Container(kSlideListWithText, Chars(u"outline")) + slide, "outline,one,two,", false},
      {"TextBytesAtomIsLatin1", Atom(kTextBytesAtom, "Caf\xE9 cr\xE8me"), "Café crème,", false},
      {"CStringAndByteOrderMark", Atom(kCString, Utf16Le(u"\uFEFF中文")), "中文,", false},
      {"EmptyUnlistedRecordAdvancesByItsHeader",
       Atom(0x1234, "") + Atom(kTextBytesAtom, "x"), "x,", false},
      {"UnlistedContainerIsSkippedWhole",
       Container(0x03F8, TextBox(Chars(u"master"))) + Chars(u"kept"), "kept,", false},
      {"SkippedLastRecordRunningPastTheEndEndsTheWalk",
       Chars(u"kept") + Record(0x03EA, "abc", 1000), "kept,", false},
      {"TextAtomRunningPastTheEnd", Chars(u"lost") + Record(kTextCharsAtom, "ab", 1000), "", true},
      {"HeaderCutShort", Chars(u"lost") + std::string(5, '\0'), "", true},
      {"HugeLengthDoesNotWrapThePosition",
       Atom(kTextBytesAtom, "a") + Record(0x1234, "", 0xFFFFFFFF), "a,", false},
  };
  return cases;
}

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class PptWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(PptWalk, Extracts) {
  const WalkCase& c = GetParam();
  // A failure leaves as an exception, so the text read before it, "lost" in these cases, is not
  // handed out.
  if (c.file_issue) {
    try {
      ConvertStream(c.stream);
      FAIL() << "no failure raised";
    } catch (const ExtractFailure& e) {
      EXPECT_STREQ(e.what(), kFileIssue);
    }
  } else {
    TextResult r = AnswerOf([&] { return ConvertStream(c.stream); });
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.error, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PptWalk, ::testing::ValuesIn(WalkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the text limit

TEST(PptTextLimit, NoRecordIsReadOnceTheTextIsOverTheLimit) {
  // Thirteen atoms of 100000 bytes pass the limit; the broken atom after them is never read.
  std::string stream;
  // Each atom gives 99999 letters and the comma that follows it, 100000 bytes in all.
  for (int i = 0; i < 13; ++i) stream += Atom(kTextBytesAtom, std::string(99999, 'a'));
  // It claims 1000 bytes that are not there, which would raise a file issue if the walk reached
  // it.
  stream += Record(kTextCharsAtom, "", 1000);
  TextResult r = AnswerOf([&] { return ConvertStream(stream); });
  // The limit stops further reading but does not cut what is already gathered, so all thirteen
  // atoms are present in full.
  EXPECT_EQ(r.text.size(), 13u * 100000u);
  EXPECT_EQ(r.error, "");
}

}  // namespace
}  // namespace quorvel::extract::ppt
