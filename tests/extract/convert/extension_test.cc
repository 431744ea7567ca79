#include "extract/convert/extension.h"

#include <gtest/gtest.h>

namespace quorvel::extract::convert {
namespace {

TEST(FileExtension, TakesTheLastDotUnlessASlashFollows) {
  struct Case {
    const char* path;
    const char* ext;
  } cases[] = {
      {"/docs/report.docx", ".docx"},
      {"C:\\docs\\Report.DOCX", ".docx"},  // lower-cased; backslashes are name characters
      {"/a.b/file", ""},                   // the last dot belongs to a folder
      {"C:/a.b/file", ""},
      {"C:\\a.b\\file", ".b\\file"},       // a backslash does not end the search
      {"/docs/README", ""},
      {"/docs/archive.tar.GZ", ".gz"},
      {"/docs/trailing.", "."},
      {"/docs/.hidden", ".hidden"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExtension(c.path), c.ext) << c.path;
}

}  // namespace
}  // namespace quorvel::extract::convert
