// Workbook streams built record by record: record-level rules, strings that run on over CONTINUE
// records, broken indexes and lengths, the guards, the text limit and the choice of stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/util/text_result.h"
#include "extract/xlx/biff_builder.h"
#include "extract/xlx/ole_writer.h"
#include "extract/xlx/xlx.h"

namespace {

using namespace quorvel::test::biff;
using quorvel::extract::ExtractFailure;
using quorvel::extract::kTextLimit;
using quorvel::extract::xlx::CovertBytes;
using quorvel::extract::xlx::CovertStream;

// A BIFF8 XF body of 20 bytes, of which just the format id at offset 2 varies. The BIFF5 form is
// 16 bytes long and is built by hand where it is needed.
Bytes Xf(std::uint16_t format) { return Cat({U16(0), U16(format), Bytes(16, 0)}); }
// 22 zero bytes: cell position, XF 0, an 8-byte result, flags and an empty expression. A cached
// text comes in the STRING record that follows.
Bytes FormulaBody() { return Cat({U32(0), U16(0), Bytes(8, 0), U16(0), U32(0), U16(0)}); }

// A workbook with one plain XF and the given global records and cells.
Bytes Book(std::vector<std::pair<std::uint16_t, Bytes>> globals,
           std::vector<std::pair<std::uint16_t, Bytes>> cells) {
  // The plain XF goes in before the caller's globals, so index 0 is plain whatever they add.
  BookBuilder b;
  b.Global(kXf, Xf(0));
  for (auto& [id, body] : globals) b.Global(id, body);
  b.Sheet(std::move(cells));
  return b.Build();
}

// Turns an outcome into a string, so that tests can compare success and failure alike. Exceptions
// of other types pass through and fail the test.
std::string FailureOf(const Bytes& stream) {
  try {
    CovertStream(stream);
  } catch (const ExtractFailure& e) {
    return e.what();
  }
  return "(no failure)";
}

struct CellCase {
  const char* name;
  std::vector<std::pair<std::uint16_t, Bytes>> cells;
  std::string text;
};

class XlsCells : public testing::TestWithParam<CellCase> {};

TEST_P(XlsCells, WriteTheirTexts) {
  EXPECT_EQ(CovertStream(Book({}, GetParam().cells)), GetParam().text);
}

// Row 0 and first column 0, then three pairs of XF index and RK value, then the last column, 2.
const Bytes kMulRk123 = Cat({U32(0), U16(0), U32(RkInt(1)), U16(0), U32(RkInt(2)), U16(0),
                             U32(RkInt(3)), U16(2)});

// A STRING counts just after a FORMULA; after the BLANK record (0x0201) it writes nothing. If it
// declares 9 characters and holds 3, the text is dropped but the cell still ends with its comma. A
// MULBLANK over two columns gives a single comma, and cells behind an EOF are not read.
INSTANTIATE_TEST_SUITE_P(
    Records, XlsCells,
    testing::Values(
        CellCase{"MulRkEndsEachValueLikeSeparateRks", {{kMulRk, kMulRk123}}, "1,2,3,"},
        CellCase{"SeparateRks",
                 {{kRk, RkBody(0, RkInt(1))}, {kRk, RkBody(0, RkInt(2))}, {kRk, RkBody(0, RkInt(3))}},
                 "1,2,3,"},
        CellCase{"StringAfterFormula",
                 {{kFormula, FormulaBody()}, {kString, Cat({U16(6), Chars8("cached")})}},
                 "cached,"},
        CellCase{"StringAfterOtherRecord",
                 {{0x0201, Cat({U32(0), U16(0)})}, {kString, Cat({U16(6), Chars8("cached")})}},
                 ""},
        CellCase{"StringCutByRecordEnd",
                 {{kFormula, FormulaBody()}, {kString, Cat({U16(9), Chars8("cac")})}},
                 ","},
        CellCase{"Label16Bit", {{kLabel, Cat({U32(0), U16(0), U16(2), Chars16(u"中文")})}}, "中文,"},
        CellCase{"MulBlank", {{0x00BE, Cat({U32(0), U16(0), U16(0), U16(1)})}}, ","},
        CellCase{"StopsAtEof", {{kEof, {}}, {kLabel, Label8Body("after")}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct SstCase {
  const char* name;
  std::vector<Bytes> records;  // SST, then CONTINUEs
  std::string text;            // of LABELSST 0 and 1
};

class XlsSharedStrings : public testing::TestWithParam<SstCase> {};

// The records go in raw and in order, since a CONTINUE belongs to the record right before it.
// Reading string 1 as well as string 0 shows that the reader stands at the right byte after a
// string that was cut.
TEST_P(XlsSharedStrings, RunOnOverContinueRecords) {
  BookBuilder b;
  b.Global(kXf, Xf(0));
  for (const Bytes& r : GetParam().records) b.Raw(r);
  b.Sheet({{kLabelSst, LabelSstBody(0)}, {kLabelSst, LabelSstBody(1)}});
  EXPECT_EQ(CovertStream(b.Build()), GetParam().text);
}

// The total and the unique count of strings, both 2, as each table here holds two.
Bytes SstHead() { return Cat({U32(2), U32(2)}); }

// The count ahead of a string covers its characters across all records: 6 is three 8-bit
// characters in the SST plus three 16-bit ones in the CONTINUE. A CONTINUE that resumes inside the
// characters starts with a new flag byte, which may change the width. One that resumes inside
// rich-text runs or phonetic data, or between two strings, has no such byte, so the reader must
// know which part was cut.
INSTANTIATE_TEST_SUITE_P(
    Tables, XlsSharedStrings,
    testing::Values(
        SstCase{"CutAtStringBoundary",
                {Record(kSst, Cat({SstHead(), U16(3), Chars8("one")})),
                 Record(kContinue, Cat({U16(3), Chars8("two")}))},
                "one,two,"},
        SstCase{"EightBitContinuedAsSixteen",
                {Record(kSst, Cat({SstHead(), U16(6), Chars8("abc")})),
                 Record(kContinue, Cat({Chars16(u"中文字"), U16(4), Chars8("next")}))},
                "abc中文字,next,"},
        SstCase{"SixteenBitContinuedAsEight",
                {Record(kSst, Cat({SstHead(), U16(4), Chars16(u"中文")})),
                 Record(kContinue, Cat({Chars8("ab"), U16(4), Chars8("next")}))},
                "中文ab,next,"},
        SstCase{"OverTwoContinues",
                {Record(kSst, Cat({SstHead(), U16(6), Chars8("ab")})),
                 Record(kContinue, Chars8("cd")), Record(kContinue, Cat({Chars8("ef"), U16(1), Chars8("z")}))},
                "abcdef,z,"},
        // Two rich-text runs (8 bytes): 3 in the SST, 5 at the start of the CONTINUE.
        SstCase{"RichRunsCutByRecordEnd",
                {Record(kSst, Cat({SstHead(), U16(2), U8(0x08), U16(2), Bytes{'a', 'b'}, Bytes(3, 0)})),
                 Record(kContinue, Cat({Bytes(5, 0), U16(2), Chars8("cd")}))},
                "ab,cd,"},
        // Rich runs of a string cut inside its characters follow the rest of the characters.
        SstCase{"RichRunsAfterCutCharacters",
                {Record(kSst, Cat({SstHead(), U16(4), U8(0x08), U16(1), Bytes{'a', 'b'}})),
                 Record(kContinue, Cat({Chars8("cd"), Bytes(4, 0), U16(1), Chars8("e")}))},
                "abcd,e,"},
        SstCase{"PhoneticDataCutByRecordEnd",
                {Record(kSst, Cat({SstHead(), U16(2), U8(0x04), U32(6), Bytes{'a', 'b'}, Bytes(2, 0)})),
                 Record(kContinue, Cat({Bytes(4, 0), U16(2), Chars8("cd")}))},
                "ab,cd,"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  Bytes stream;
  std::string message;
};

class XlsBrokenStream : public testing::TestWithParam<FailureCase> {};

TEST_P(XlsBrokenStream, FailsTheExtraction) {
  EXPECT_EQ(FailureOf(GetParam().stream), GetParam().message);
}

Bytes WithBadSheetOffset() {
  Bytes s = Book({}, {{kLabel, Label8Body("x")}});
  // Steps from record to record: a 4-byte header of type and length, both little-endian, then the
  // body. Book writes a BOUNDSHEET record, which ends the walk.
  std::size_t at = 0;
  while ((s[at] | s[at + 1] << 8) != kBoundSheet) at += 4 + (s[at + 2] | s[at + 3] << 8);
  // The offset is the first field of the body, right after the header. 0x7F7F7F7F is over two
  // billion, far past the end of this small stream.
  s[at + 4] = s[at + 5] = s[at + 6] = s[at + 7] = 0x7F;  // its Filepos
  return s;
}

// Each stream breaks one length or index. The shared table declares two strings but holds one, and
// the cell asks for index 1. Flags 0x09 announce a rich, 16-bit string, but one byte of its
// two-byte run count is there. The trailing LABEL declares 100 bytes and has 10. An RK body needs
// 10 bytes for row, column, XF and value, and gets 4. All of them must end in the same message.
INSTANTIATE_TEST_SUITE_P(
    Streams, XlsBrokenStream,
    testing::Values(
        FailureCase{"SharedStringIndexOutside",
                    Book({{kSst, Cat({SstHead(), U16(1), Chars8("a")})}}, {{kLabelSst, LabelSstBody(1)}}),
                    "file issue"},
        // A table that declares more than 1200000 strings is not read at all.
        FailureCase{"HugeSharedStringTable",
                    Book({{kSst, Cat({U32(2), U32(1200001), U16(1), Chars8("a")})}},
                         {{kLabelSst, LabelSstBody(0)}}),
                    "file issue"},
        FailureCase{"NumberXfOutside", Book({}, {{kNumber, NumberBody(7, 1.5)}}), "file issue"},
        FailureCase{"RichCountCutByRecordEnd",
                    Book({{kSst, Cat({SstHead(), U16(2), U8(0x09), U8(0)})}}, {}), "file issue"},
        FailureCase{"BodyPastStreamEnd", Cat({Book({}, {}), U16(kLabel), U16(100), Bytes(10, 0)}),
                    "file issue"},
        FailureCase{"ShortCellRecord", Book({}, {{kRk, Bytes(4, 0)}}), "file issue"},
        FailureCase{"SheetOffsetPastStreamEnd", WithBadSheetOffset(), "file issue"}),
    [](const auto& info) { return std::string(info.param.name); });

// The two cases sit on either side of the limit: 8000000 records pass and one more fails.
TEST(XlsGuards, RecordCountEndsTheGlobalPass) {
  struct Case {
    std::size_t records;
    bool fails;
  };
  for (Case c : {Case{8000000, false}, Case{8000001, true}}) {
    // A BOF, then empty records of type 0.
    Bytes stream = Record(0x0809, Cat({U16(0x0600), U16(5), Bytes(12, 0)}));
    // The BOF is the first record, hence the minus one. Four zero bytes are a full header of type
    // 0 and length 0, so the stream needs no bodies: 20 + 7999999 * 4 bytes for the passing case.
    stream.resize(stream.size() + (c.records - 1) * 4, 0);
    EXPECT_EQ(FailureOf(stream), c.fails ? "book loop issue" : "(no failure)") << c.records;
  }
}

TEST(XlsGuards, SheetsThatOverlapEndAfterTheRecordCountInAll) {
  // 3000 sheets all start at offset 0 of a stream without an EOF record: each reads 3001
  // records, 9 million in all.
  Bytes stream = Record(0x0809, Cat({U16(0x0600), U16(5), Bytes(12, 0)}));
  // Offset 0 sends the sheet back to the BOF at the start, so reading it runs through all the
  // BOUNDSHEET records again.
  const Bytes sheet = Record(kBoundSheet, Cat({U32(0), U8(0), U8(0), U8(1), Chars8("S")}));
  for (int i = 0; i < 3000; ++i) stream.insert(stream.end(), sheet.begin(), sheet.end());
  // The global pass reads 3001 records, far below its own limit, and so does each sheet alone;
  // just a count kept across the sheets can stop this.
  EXPECT_EQ(FailureOf(stream), "sheet loop issue");
}

// The limit is checked between records, so the cell that passes it is kept whole: 600 * 2001 =
// 1200600 bytes. The other 100 cells and the second sheet must leave no trace.
TEST(XlsTextLimit, StopsAtTheRecordThatPassesItAndReadsNoLaterSheet) {
  const std::string cell(2000, 'x');  // 2001 bytes with its ","
  std::vector<std::pair<std::uint16_t, Bytes>> cells(700, {kLabel, Label8Body(cell)});
  BookBuilder b;
  b.Global(kXf, Xf(0));
  b.Sheet(cells).Sheet({{kLabel, Label8Body("second")}});
  std::string text = CovertStream(b.Build());
  // 599 cells are 1198599 bytes, the 600th passes the limit.
  EXPECT_EQ(text.size(), 600u * 2001u);
  EXPECT_GT(text.size(), kTextLimit);
  EXPECT_EQ(text.find("second"), std::string::npos);
}

// Book is not used, because its plain XF would take index 0; here the XF with format 164 must be
// the first, as both cells refer to it. The LABEL has a two-byte count followed directly by its
// bytes, without the flag byte of BIFF8.
TEST(XlsBiff5Stream, FormatCountsItsTextInOneByteAndLabelsAreWindows1251) {
  BookBuilder b(0x0500);
  b.Global(kFormat, Cat({U16(164), U8(10), Bytes{'y', 'y', 'y', 'y', '-', 'm', 'm', '-', 'd', 'd'}}));
  b.Global(kXf, Cat({U16(0), U16(164), Bytes(12, 0)}));
  // "Мир" in Windows-1251
  b.Sheet({{kLabel, Cat({U32(0), U16(0), U16(3), Bytes{0xCC, 0xE8, 0xF0}})},
           {kRk, RkBody(0, RkInt(45000))}});
  EXPECT_EQ(CovertStream(b.Build()), "Мир,2023-03-15,");
}

// An empty text can stand for failure because even an empty label would write its comma.
struct StreamChoice {
  const char* name;
  std::vector<std::pair<std::string, Bytes>> streams;
  std::string text;  // empty: the extraction fails
};

class XlsStreamChoice : public testing::TestWithParam<StreamChoice> {};

// The label names the stream it is stored in, so the text shows which one was read.
Bytes LabelBook(const std::string& label) { return Book({}, {{kLabel, Label8Body(label)}}); }

// In the case with both streams "Workbook" is written first, so taking the first match would give
// the wrong text.
TEST_P(XlsStreamChoice, BookIsPreferredToWorkbook) {
  Bytes ole = quorvel::test::WriteOle(GetParam().streams);
  if (GetParam().text.empty()) {
    EXPECT_THROW(CovertBytes(ole.data(), ole.size()), ExtractFailure);
  } else {
    EXPECT_EQ(CovertBytes(ole.data(), ole.size()), GetParam().text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, XlsStreamChoice,
    testing::Values(
        StreamChoice{"Both", {{"Workbook", LabelBook("workbook")}, {"Book", LabelBook("book")}}, "book,"},
        StreamChoice{"WorkbookOnly", {{"Workbook", LabelBook("workbook")}}, "workbook,"},
        StreamChoice{"Neither", {{"Other", LabelBook("other")}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
