/*
 * Checks the reader of binary Word documents, from files on disk through ConvertText and from
 * files built in memory through ConvertBytes. Most tests wrap the call in AnswerOf and compare the
 * text and error of the result, where the text still has its paragraph marks. The memory cases go
 * from pieces through MakeWordDocument and BuildWordFile to Convert, and damage a stream or the
 * piece table on the way where a failure is wanted. A few tests use convert::GetText instead and
 * so see the text after the clean-up.
 */
#include "extract/doc/doc.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "extract/answer_of.h"
#include "extract/convert/convert.h"
#include "extract/doc/piece_table.h"
#include "extract/doc/word_builder.h"
#include "support/scratch_dir.h"
#include "util/log/log.h"

namespace quorvel::extract::doc {
namespace {

using testing::BuildCompoundFile;
using testing::BuildWordFile;
using testing::MakeClx;
using testing::MakeWordDocument;
using testing::Piece;
using testing::U32;
using testing::Utf16Le;
using testing::WordStreams;

const std::string kFixtures = std::string(QUORVEL_FIXTURES) + "/doc/";

// The way in for files built in memory. It catches nothing, so callers wrap it in AnswerOf.
std::string Convert(const std::vector<std::uint8_t>& file) {
  return ConvertBytes(file.data(), file.size());
}

// ---- documents written by LibreOffice

struct FixtureCase {
  const char* file;
  // The text before the clean-up: each paragraph ends in a carriage return, the last one too.
  const char* text;
};

// Shows the file name in test output, where GoogleTest would otherwise print the bytes of the
// struct.
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

class DocFixtureText : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(DocFixtureText, ComesOutWithParagraphMarks) {
  TextResult r = AnswerOf([&] { return ConvertText(kFixtures + GetParam().file); });
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text, GetParam().text);
}

// The ".wps" row expects the same text as the ".doc" row above it: the reader goes by content and
// not by the name.
INSTANTIATE_TEST_SUITE_P(
    Files, DocFixtureText,
    ::testing::Values(
        FixtureCase{"english.doc",
                    "The quarterly report covers revenue, costs and hiring.\r"
                    "Café crème, naïve résumé and “quoted” words.\r"},
        FixtureCase{"chinese.doc", "季度报告：收入、成本和招聘。\rSearch documents 搜索文档\r"},
        FixtureCase{"chinese.wps", "季度报告：收入、成本和招聘。\rSearch documents 搜索文档\r"}));

struct BrokenCase {
  const char* file;
  // Only a part of the message, because the rest can depend on the path or the system.
  const char* error_part;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.file; }

class DocBrokenFile : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(DocBrokenFile, FailsWithEmptyText) {
  TextResult r = AnswerOf([&] { return ConvertText(kFixtures + GetParam().file); });
  EXPECT_EQ(r.text, "");
  EXPECT_NE(r.error, "");
  EXPECT_NE(r.error.find(GetParam().error_part), std::string::npos) << r.error;
}

// The rows fail at different depths: a damaged container, a sound container whose CLX lies outside
// the table stream, a file with another signature, and a file that cannot be opened.
INSTANTIATE_TEST_SUITE_P(Files, DocBrokenFile,
                         ::testing::Values(BrokenCase{"truncated.doc", "ole:"},
                                           BrokenCase{"corrupt-clx.doc", kClxOutsideTable},
                                           BrokenCase{"not-ole.doc", "bad signature"},
                                           BrokenCase{"missing.doc", "No such file"}));

// A FIFO would block the open until a writer came; a folder has nothing to read.
TEST(DocConvertText, PathsThatAreNoRegularFilesFail) {
  const quorvel::testing::ScratchDir scratch;
  const std::string& dir = scratch.path();
  ASSERT_EQ(mkfifo((dir + "/fifo.doc").c_str(), 0600), 0);
  ASSERT_TRUE(std::filesystem::create_directory(dir + "/folder.doc"));

  for (const char* name : {"/fifo.doc", "/folder.doc"}) {
    // The FIFO has no writer, so a reader that simply opened it would hang this test, not fail it.
    TextResult r = AnswerOf([&] { return ConvertText(dir + name); });
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.error, "open " + dir + name + ": not a regular file");
  }
}

TEST(DocConvertText, FailureIsLoggedAsPathFollowedByItsText) {
  const quorvel::testing::ScratchDir dir;
  // The log goes into the scratch folder, which the loop below then searches.
  log::InitLog(dir / "gleand_log", true, false);

  const std::string path = kFixtures + "not-ole.doc";
  // Goes through convert::Answer and not AnswerOf, since it takes the path that the log line must
  // carry.
  TextResult r = convert::Answer(path, [&] { return ConvertText(path); });

  std::string logged;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // The log file is found by a part of its name; the rest of the name does not matter here.
    if (entry.path().filename().string().find("_error.") == std::string::npos) continue;
    logged = quorvel::testing::ReadText(entry.path());
  }
  EXPECT_NE(logged.find("[ERROR]"), std::string::npos) << logged;
  // Path and error text stand directly side by side, with nothing put between them.
  EXPECT_NE(logged.find(path + r.error), std::string::npos) << logged;
}

// ---- hand-made piece tables

struct PieceTableCase {
  // Used as the test's name, so only letters, digits and underscores are allowed.
  const char* name;
  // A function, so the streams are built when the test runs and not when the table is made.
  std::function<WordStreams()> make;
  std::string text;
  // Empty where extraction succeeds. Some rows expect both text and error to be empty: such a file
  // counts as one without text, not as a failure.
  std::string error;
};

// In a Piece the flag tells how the bytes are stored: true for one byte a character in
// Windows-1252, false for UTF-16LE. Pieces are joined in order with nothing between them, so a
// word may be split over several.
const std::vector<PieceTableCase>& PieceTableCases() {
  static const std::vector<PieceTableCase> cases = {
      {"EightBitPieceKeepsItsParagraphMark",
       [] { return MakeWordDocument({{"Plain text.\r", true}}); }, "Plain text.\r", ""},
      {"EightBitPieceIsWindows1252",
       [] { return MakeWordDocument({{"Caf\xE9 \x93quoted\x94 \x80 \x81|\x07\x13", true}}); },
       "Café “quoted” € |\t", ""},
      {"WordSplitAcrossPiecesOfBothWidths",
       [] {
         return MakeWordDocument({{"Hel", true}, {Utf16Le(u"lo 世界"), false}, {"!", true}});
       },
       "Hello 世界!", ""},
      {"Utf16PieceDropsByteOrderMark",
       [] { return MakeWordDocument({{Utf16Le(u"\uFEFF中文"), false}}); }, "中文", ""},
      {"PropertyModifiersAheadOfThePieceTableAreSkipped",
       [] {
         // The modifiers are 01, the size 03 00 and "abc", then 01 and the size 00 00: 1 + 2 + 3 +
         // 1 + 2 = 9 bytes. The length is given because the literal holds zero bytes, at which a
         // plain conversion would stop.
         std::vector<Piece> pieces = {{"after modifiers", true}};
         // two modifiers: one of three bytes, one empty
         std::string prc = std::string("\x01\x03\x00" "abc" "\x01\x00\x00", 9);
         return MakeWordDocument(pieces, MakeClx(pieces, prc));
       },
       "after modifiers", ""},
      {"ClxOfAnotherKindYieldsNoText",
       [] {
         std::vector<Piece> pieces = {{"unread", true}};
         std::string clx = MakeClx(pieces);
         // A CLX part starts with 01 for a modifier or 02 for the piece table; 05 is neither, so
         // no piece is reached.
         clx[0] = '\x05';
         return MakeWordDocument(pieces, clx);
       },
       "", ""},
      {"MissingTableStreamYieldsNoText",
       [] {
         WordStreams w = MakeWordDocument({{"unread", true}});
         w.table1 = false;  // the FIB names "1Table", the file holds "0Table"
         return w;
       },
       "", ""},
      {"ShortWordDocumentIsAFileIssue",
       [] {
         WordStreams w = MakeWordDocument({{"x", true}});
         // Ends the stream inside the FIB, before the CLX length at offset 422, so the reader
         // cannot even learn where the piece table is.
         w.word.resize(420);
         return w;
       },
       "", kFileIssue},
      {"PiecePastTheEndIsAFileIssue",
       [] {
         WordStreams w = MakeWordDocument({{"cut short", true}});
         // Cuts the last three characters of the only piece, while the piece table still claims
         // all nine.
         w.word.resize(w.word.size() - 3);
         return w;
       },
       "", kFileIssue},
      {"EmptyClx",
       [] {
         WordStreams w = MakeWordDocument({{"x", true}});
         // Offset 422 of the WordDocument stream holds the length of the CLX.
         testing::PutU32(w.word, 422, 0);
         return w;
       },
       "", kClxEmpty},
      {"ClxPastTheTableStream",
       [] {
         WordStreams w = MakeWordDocument({{"x", true}});
         // The FIB still gives the full length, so the CLX now ends one byte beyond its stream.
         w.table.resize(w.table.size() - 1);
         return w;
       },
       "", kClxOutsideTable},
      {"MoreDescriptorsThanPieces",
       [] {
         std::vector<Piece> pieces = {{"x", true}};
         // A piece descriptor takes eight bytes, so these zeros are room for one more than the
         // single piece has.
         return MakeWordDocument(pieces, MakeClx(pieces) + std::string(8, '\0'));
       },
       "", kClxTooManyPieces},
      {"CharacterPositionsGoingBackAreAFileIssue",
       [] {
         std::vector<Piece> pieces = {{"ab", true}, {"cd", true}};
         std::string clx = MakeClx(pieces);
         // The positions start at offset 5, after the 02 byte and the four-byte length, and take
         // four bytes each. Those of "ab" and "cd" are 0, 2, 4 and become 0, 7, 4, so the second
         // piece would have a negative length.
         testing::PutU32(clx, 5 + 4, 7);  // cp[1] beyond cp[2]
         return MakeWordDocument(pieces, clx);
       },
       "", kFileIssue},
      {"PiecesRereadingTheStreamAreAFileIssue",
       [] {
         // 200 descriptors all over the same run of control bytes: more than the stream holds.
         std::string run(2000, '\x0D');
         std::string cps, pcds;
         // One position more than there are pieces, as each piece runs from its own position to
         // the next: 0, 2000, and so on up to 400000.
         for (std::uint32_t k = 0; k <= 200; ++k) cps += U32(k * 2000);
         // An 8-bit piece has bit 30 set and its byte offset stored doubled: 0x40000800 stands for
         // byte 1024.
         const std::string pcd = std::string(2, '\0') + U32((1024 * 2) | 0x40000000u) + "\0\0";
         for (int k = 0; k < 200; ++k) pcds += pcd;
         const auto lcb = static_cast<std::uint32_t>(cps.size() + pcds.size());
         std::string clx = '\x02' + U32(lcb) + cps + pcds;
         return MakeWordDocument({{run, true}}, clx);
       },
       "", kFileIssue},
  };
  return cases;
}

void PrintTo(const PieceTableCase& c, std::ostream* os) { *os << c.name; }

class DocPieceTable : public ::testing::TestWithParam<PieceTableCase> {};

// Text and error are both compared in every case, so a failure that left partial text behind would
// show.
TEST_P(DocPieceTable, Extracts) {
  TextResult r = AnswerOf([&] { return Convert(BuildWordFile(GetParam().make())); });
  EXPECT_EQ(r.text, GetParam().text);
  EXPECT_EQ(r.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, DocPieceTable, ::testing::ValuesIn(PieceTableCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DocDocument, NoWordDocumentStreamYieldsNoText) {
  // A sound compound file with a table stream but no WordDocument stream: the answer is empty and
  // without an error.
  TextResult r = AnswerOf([&] { return Convert(BuildCompoundFile({{"1Table", std::string(64, '\x02')}})); });
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.error, "");
}

// ---- separators and fields

// One story of a document, stored once as an 8-bit piece and once as a UTF-16 piece: both must
// read alike.
struct SeparatorCase {
  const char* name;
  std::string stored;  // ASCII characters, control characters included
  std::string text;    // as the reader gives it, before the clean-up
};

// A field starts with 13, its result follows 14, and 15 ends it; only the result is shown. In the
// nested IF row the inner result "innerresult" still lies in the outer instruction, so just
// "outer" remains. A cell mark becomes a tab, and a row adds a second mark after its last cell,
// which gives "b1" two tabs.
const SeparatorCase kSeparatorCases[] = {
    {"ParagraphMark", "one\rtwo\r", "one\rtwo\r"},
    {"LineBreak", "one\x0Btwo", "one\x0Btwo"},
    {"PageOrSectionBreak", "one\x0Ctwo", "one\x0Ctwo"},
    {"Tab", "one\ttwo", "one\ttwo"},
    {"CellAndRowMarks", "a1\x07" "b1\x07\x07" "a2\x07" "b2\x07\x07", "a1\tb1\t\ta2\tb2\t\t"},
    {"HyperlinkKeepsItsResult", "see \x13 HYPERLINK \"http://hidden.example\" \x14linkword\x15 end",
     "see linkword end"},
    {"FieldInsideAnInstructionIsDropped",
     "\x13 IF \x13 MERGEFIELD inner \x14innerresult\x15 = 1 \x14outer\x15", "outer"},
    {"FieldInsideAResultShowsItsResult",
     "\x13 REF a \x14res \x13 PAGE \x14" "3\x15 end\x15 after", "res 3 end after"},
    {"FieldWithoutResultShowsNothing", "a \x13 TOC \\o \x15 b", "a  b"},
    {"MarksInsideAnInstructionAreDropped", "a\x13 X\r\x07 \x14r\x15", "ar"},
    {"SecondSeparatorOfAFieldChangesNothing", "\x13 X \x14r\x14s\x15", "rs"},
    {"StrayFieldMarksAreIgnored", "a\x15" "b\x14" "c", "abc"},
    {"UnendedInstructionHidesTheRest", "a\x13 never ends\rmore", "a"},
    {"AnchorsReferencesAndOptionalHyphensCarryNoText", "x\x01y\x08z\x02w\x05v\x1Fu", "xyzwvu"},
    {"NonBreakingHyphenIsAHyphen", "well\x1Eknown", "well-known"},
};

TEST(DocSeparators, EachStoryReadsAlikeInBothWidths) {
  for (const SeparatorCase& c : kSeparatorCases) {
    // Widens character by character, which is right only because the stored texts are ASCII.
    const std::u16string wide(c.stored.begin(), c.stored.end());
    for (const Piece& piece : {Piece{c.stored, true}, Piece{Utf16Le(wide), false}}) {
      TextResult r = AnswerOf([&] { return Convert(BuildWordFile(MakeWordDocument({piece}))); });
      EXPECT_EQ(r.error, "") << c.name;
      // The suffix tells which of the two widths failed, as the case name is the same for both.
      EXPECT_EQ(r.text, c.text) << c.name << (piece.eight_bit ? " (8-bit)" : " (UTF-16)");
    }
  }
}

TEST(DocSeparators, FieldSpansPiecesOfBothWidths) {
  // The field starts in the first piece, has its separator in the second and ends in the third.
  // The reader must therefore carry the field state across pieces: "go " is shown, "HYPER" and
  // "LINK" are hidden, and then come the result and " on".
  std::vector<Piece> pieces = {{"go \x13 HYPER", true},
                               {Utf16Le(u"LINK \"x\" \u0014\u94FE\u63A5"), false},
                               {"\x15 on", true}};
  TextResult r = AnswerOf([&] { return Convert(BuildWordFile(MakeWordDocument(pieces))); });
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text, "go 链接 on");
}

// Whether the dispatcher's cleaned text (one line, words apart by spaces) holds word as a word of
// its own.
// A document written by LibreOffice with every kind of separator, read by the dispatcher: each
// unit's words come out as words of their own, and the hyperlink's address stays hidden.
TEST(DocSeparators, EveryPartOfAWrittenDocumentKeepsItsWordsApart) {
  const TextResult r = convert::GetText(kFixtures + "separators.doc");
  ASSERT_EQ(r.error, "");
  // The list reaches beyond the body: footnote, comment, header and footer words have to be found
  // as well.
  for (const char* want :
       {"alphaword", "first", "paragraph", "betaword", "second", "lineone", "linetwo", "tabone",
        "tabtwo", "cellone", "celltwo", "cellthree", "cellfour", "visit", "linkword", "notedword",
        "footnoteword", "commentedword", "commentword", "pageone", "pagetwo", "headerword",
        "footerword"})
    EXPECT_TRUE(HasWord(r.text, want)) << want << " in " << r.text;
  // These stand in the hyperlink field's instruction, which must not leak into the text.
  for (const char* hidden : {"HYPERLINK", "hiddenurl", "\"http://example.com/hiddenurl\""})
    EXPECT_EQ(r.text.find(hidden), std::string::npos) << hidden << " in " << r.text;
}

// The first word of every paragraph is a word of its own once the dispatcher has cleaned the text.
TEST(DocSeparators, FirstWordOfEachParagraphIsFoundAfterTheCleanUp) {
  struct Case {
    const char* file;
    // Words are split at spaces, so the first Chinese paragraph, which has none, counts as one
    // word with its punctuation.
    std::vector<std::string> first_words;
  } cases[] = {
      {"english.doc", {"The", "Café"}},
      {"chinese.doc", {"季度报告：收入、成本和招聘。", "Search"}},
      {"separators.doc", {"alphaword", "betaword", "lineone", "tabone", "visit", "pagetwo"}},
  };
  for (const Case& c : cases) {
    const TextResult r = convert::GetText(kFixtures + c.file);
    EXPECT_EQ(r.error, "") << c.file;
      for (const std::string& want : c.first_words)
      EXPECT_TRUE(HasWord(r.text, want)) << want << " in " << c.file << ": " << r.text;
  }
}

// ---- the text limit

TEST(DocTextLimit, EightBitPieceStopsOneByteOverTheLimit) {
  // Reaching the limit is no error: the text is cut and returned. An 8-bit piece is stopped as
  // soon as the text is longer than the limit, hence exactly one byte over.
  TextResult r = AnswerOf([&] { return Convert(BuildWordFile(MakeWordDocument({{std::string(2000000, 'a'), true}}))); });
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text.size(), kTextLimit + 1);
}

TEST(DocTextLimit, WholePieceIsAddedAndLaterPiecesAreNotRead) {
  // The first piece fills the text up to the limit exactly, which is not over it; the second is
  // added whole; the third would be a file issue if it were read.
  std::vector<Piece> pieces = {
      {std::string(kTextLimit, 'a'), true}, {Utf16Le(u"bcdef"), false}, {"zz", true}};
  WordStreams w = MakeWordDocument(pieces);
  // Takes the last byte of "zz", so reading the third piece would give kFileIssue; the empty error
  // below shows that it was left alone.
  w.word.resize(w.word.size() - 1);
  TextResult r = AnswerOf([&] { return Convert(BuildWordFile(w)); });
  EXPECT_EQ(r.error, "");
  // Five bytes over the limit: unlike the 8-bit piece above, the UTF-16 piece is not cut once it
  // has been started.
  EXPECT_EQ(r.text, std::string(kTextLimit, 'a') + "bcdef");
}

}  // namespace
}  // namespace quorvel::extract::doc
