// What other machines send and expect on the wire: byte ranges of a download and the parts of
// an uploaded form.
#include <gtest/gtest.h>

#include "server/lan/controller/byte_range.h"
#include "server/lan/controller/form_disposition.h"

namespace quorvel::server::lan::controller {
namespace {

// A header that is malformed, uses another unit or names several ranges is ignored and gives the
// whole file; a well-formed range with no byte in the file is unsatisfiable.
TEST(ParseRangeTest, OneRangeOrTheWholeFile) {
  using K = RangeAsk::Kind;
  struct Case {
    const char* header;
    std::uint64_t size;
    K kind;
    std::uint64_t first, length;
  };
  // With 16 bytes the last position is 15: "10-" gives 6 bytes, "4-100" is cut to 12, "-4" starts
  // at 16 - 4 = 12, and "-40" is cut to all 16 but stays a part.
  const Case cases[] = {{"", 16, K::kWhole, 0, 0},           {"bytes=10-", 16, K::kPart, 10, 6},
                        {"bytes=0-3", 16, K::kPart, 0, 4},   {"bytes=4-100", 16, K::kPart, 4, 12},
                        {"bytes=-4", 16, K::kPart, 12, 4},   {"bytes=-40", 16, K::kPart, 0, 16},
                        {"bytes=16-", 16, K::kUnsatisfiable, 0, 0}, {"bytes=-0", 16, K::kUnsatisfiable, 0, 0},
                        {"bytes=0-1,4-5", 16, K::kWhole, 0, 0},    {"bytes=5-2", 16, K::kWhole, 0, 0},
                        {"items=0-1", 16, K::kWhole, 0, 0},         {"bytes=x-", 16, K::kWhole, 0, 0}};
  for (const Case& c : cases) {
    const RangeAsk ask = ParseRange(c.header, c.size);
    EXPECT_EQ(ask.kind, c.kind) << c.header;
    // The zeros in the other rows are fillers and are not compared.
    if (c.kind == K::kPart) {
      EXPECT_EQ(ask.first, c.first) << c.header;
      EXPECT_EQ(ask.length, c.length) << c.header;
    }
  }
}

TEST(ParseFormDispositionTest, BackslashesOfWindowsPathsStay) {
  struct Case {
    const char* header;
    const char* name;
    const char* filename;  // nullptr: none
  };
  // A backslash is dropped only before a quote or another backslash, so "..\..\report.doc" stays
  // whole while "c:\\dir" becomes "c:\dir". Names match in either case, and values may be
  // unquoted.
  const Case cases[] = {
      {R"(form-data; name="file"; filename="..\..\report.doc")", "file", R"(..\..\report.doc)"},
      {R"(form-data; name="file"; filename="a\"b.doc")", "file", R"(a"b.doc)"},
      {R"(form-data; name="file"; filename="c:\\dir\\x.txt")", "file", R"(c:\dir\x.txt)"},
      {R"(Form-Data;name=file;FILENAME=plain.txt)", "file", "plain.txt"},
      {R"(form-data; name="note")", "note", nullptr},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseFormDisposition(c.header);
    ASSERT_TRUE(parsed) << c.header;
    EXPECT_EQ(parsed->name, c.name) << c.header;
    // The fallback text makes a missing file name fail with a readable difference.
    if (c.filename) EXPECT_EQ(parsed->filename.value_or("<none>"), c.filename) << c.header;
    else EXPECT_FALSE(parsed->filename) << c.header;
  }
  EXPECT_FALSE(ParseFormDisposition(R"(attachment; filename="x")"));
  // An unclosed quote refuses the whole header.
  EXPECT_FALSE(ParseFormDisposition(R"(form-data; name="file"; filename="open)"));
}

}  // namespace
}  // namespace quorvel::server::lan::controller
