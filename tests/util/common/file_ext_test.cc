#include "util/common/file_ext.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <unordered_map>

namespace quorvel::common {
namespace {

TEST(GetFileExtCustom, LooksUpTheLowerCasedExtension) {
  const std::map<std::string, std::string> types = {
      {"pdf", "document"}, {"gz", "archive"}, {"bashrc", "config"}, {"", "no-ext"}};
  struct Case {
    const char* path;
    std::optional<std::string> want;
  } cases[] = {
      {"report.PDF", "document"},
      {"/home/u/report.pdf", "document"},
      {"a.tar.gz", "archive"},
      {"/home/u/.bashrc", "config"},
      {"C:\\a.b\\file", std::nullopt},   // the dot belongs to a folder name
      {"/a.b/file", std::nullopt},
      {"/a.pdf/", std::nullopt},
      {"file", std::nullopt},
      {"", std::nullopt},
      {"notes.txt", std::nullopt},       // an extension the map does not hold
      {"ends-with-dot.", "no-ext"},      // the empty extension is looked up like any other
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileExtCustom(c.path, types), c.want) << c.path;

  const std::unordered_map<std::string, std::string> hashed = {{"docx", "word"}};
  EXPECT_EQ(GetFileExtCustom("Big.DOCX", hashed), "word");
}

}  // namespace
}  // namespace quorvel::common
