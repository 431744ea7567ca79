/*
 * Checks that ShortenParameterFields cuts over-long Content-Type and Content-Disposition fields of
 * a mail message and leaves a long Subject and the body as they are. The table compares the
 * rewritten messages exactly. The last test sends a message with huge parameter lists through
 * ConvertBytes and expects the text of its HTML part.
 */
#include "extract/mht/header_guard.h"

#include <gtest/gtest.h>

#include "extract/answer_of.h"
#include "extract/mht/mht.h"

namespace quorvel::extract::mht {
namespace {

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Case {
  const char* label;
  std::string message;
  std::size_t max_bytes;
  std::string expected;
};

class ShortenParameterFieldsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ShortenParameterFieldsTest, CutsOnlyLongParameterFields) {
  EXPECT_EQ(ShortenParameterFields(GetParam().message, GetParam().max_bytes), GetParam().expected);
}

const std::string kFolded = "Content-Type: multipart/related;\r\n\ttype=\"text/html\";\r\n\tboundary=\"b\"\r\nX: y\r\n";

// With 22 bytes, "content-TYPE: a; p=1" takes 20 and one more parameter would make it 25, so the
// rest goes. With 50, the field ends after name at 45 bytes, since size would bring it to 54. The
// line ending of the message is kept, and a field without one gets a line feed.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortenParameterFieldsTest,
    ::testing::Values(
        Case{"short_fields_unchanged", kFolded, 4096, kFolded},
        Case{"other_fields_unchanged", "Subject: " + std::string(300, 's') + "\r\n", 100,
             "Subject: " + std::string(300, 's') + "\r\n"},
        // cut before the parameter that does not fit whole
        Case{"long_line_cut", "content-TYPE: a" + Repeat("; p=1", 100) + "\r\nNext: x\r\n", 22,
             "content-TYPE: a; p=1\r\nNext: x\r\n"},
        Case{"continuation_lines_dropped_past_the_cut",
             "Content-Disposition: inline;\n\tname=abcdefghij;\n\tsize=1;\n\tmore=2\nBody\n", 50,
             "Content-Disposition: inline;\n\tname=abcdefghij\nBody\n"},
        Case{"field_at_the_end_without_line_end", "Content-Type: text/html; x=1", 26,
             "Content-Type: text/html\n"}),
    [](const auto& info) { return info.param.label; });

TEST(ShortenParameterFields, ManyParametersNoLongerStallTheParser) {
  std::string params;
  for (int i = 0; i < 40000; ++i) params += "; p" + std::to_string(i) + "=1";
  // The boundary stands before the 40000 parameters, so it survives the cut; without it the body
  // could not be split into parts.
  std::string msg = "Content-Type: multipart/related; boundary=b" + params +
                    "\r\n\r\n--b\r\nContent-Type: text/html" + params + "\r\n\r\n<p>kept</p>\r\n--b--\r\n";
  TextResult r = AnswerOf([&] { return ConvertBytes(reinterpret_cast<const std::uint8_t*>(msg.data()), msg.size()); });
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text, "kept\n");
}

}  // namespace
}  // namespace quorvel::extract::mht
