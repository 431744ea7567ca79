/*
 * Converts stored OFD files and compares the outline titles, or the start of the error, with what
 * each file should give.
 */
#include "extract/ofd/ofd.h"

#include <gtest/gtest.h>

#include "extract/answer_of.h"
#include "extract/zip/zip_maker.h"

namespace quorvel::extract::ofd {
namespace {

using quorvel::testing::Fixture;

TEST(ConvertOfd, FixturesGiveTheOutlineTitlesOrTheirFailure) {
  struct Case {
    const char* file;
    std::string text;
    // Empty means that the conversion must succeed. Only the start of an error is compared, since
    // its end may carry details of the parser or the system. The text is checked in failing cases
    // too and must be empty there.
    std::string error_prefix;
  } cases[] = {
      // titles run together; the page's TextCode is not read
      {"ofd/outline.ofd", "\nAnnual summary年度总结第一节\n", ""},
      {"ofd/no-document.ofd", "\n\n", ""},
      {"ofd/outline-badxml.ofd", "", "error parsing 'Doc_0/Document.xml': XML syntax error"},
      {"ofd/outline-truncated.ofd", "", "error unzipping data: "},
      {"ofd/missing.ofd", "", "open "},
  };
  for (const auto& c : cases) {
    TextResult r = AnswerOf([&] { return ConvertText(Fixture(c.file)); });
    EXPECT_EQ(r.text, c.text) << c.file;
    if (c.error_prefix.empty()) {
      EXPECT_EQ(r.error, "") << c.file;
    } else {
      EXPECT_EQ(r.error.rfind(c.error_prefix, 0), 0u) << c.file << ": " << r.error;
    }
  }
}

}  // namespace
}  // namespace quorvel::extract::ofd
