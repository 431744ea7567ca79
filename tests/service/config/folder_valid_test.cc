/*
 * Checks which folders a setup covers and which paths are accepted as absolute, using plain values
 * without a database. CheckFolderValid is run over a table of included and excluded folders, while
 * IsAbsoluteFolder and CheckFoldersAbsolute are tried on single paths and on lists.
 */
#include "service/config/folder_valid.h"

#include <gtest/gtest.h>

namespace quorvel::config {
namespace {

// The name becomes part of the test's name, where gtest takes only letters, digits and
// underscores.
struct FolderCase {
  const char* name;
  std::string folder;
  TextList include;
  TextList exclude;
  bool valid;
};

class FolderValidTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderValidTest, FollowsTheIncludedAndExcludedFolders) {
  SetupConfig setup;
  setup.IncludeFolders = GetParam().include;
  setup.ExcludeFolders = GetParam().exclude;
  EXPECT_EQ(CheckFolderValid(GetParam().folder, setup), GetParam().valid);
}

// An excluded folder wins over an included one, and a parent must end at a separator: with "/a"
// included and "/a/b" excluded, "/a/b/c" is refused but "/a/bc" is accepted, since "c" continues
// the name. With nothing included, no folder is valid.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderValidTest,
    ::testing::Values(
        FolderCase{"excluded_inside_included", "/a/b", {"/a"}, {"/a/b"}, false},
        FolderCase{"below_excluded", "/a/b/c", {"/a"}, {"/a/b/"}, false},
        FolderCase{"name_prefix_is_not_a_parent", "/ab", {"/a"}, {}, false},
        FolderCase{"excluded_name_prefix_is_not_a_parent", "/a/bc", {"/a"}, {"/a/b"}, true},
        FolderCase{"included_folder_itself", "/a", {"/a"}, {}, true},
        FolderCase{"trailing_separator_on_either_side", "/a/b/", {"/a/"}, {}, true},
        FolderCase{"second_included_folder", "/d/e", {"/a", "/d"}, {}, true},
        FolderCase{"case_differs", "/A/b", {"/a"}, {}, false},
        FolderCase{"nothing_included", "/a", {}, {}, false},
        FolderCase{"root_included", "/a/b", {"/"}, {}, true},
        FolderCase{"backslash_is_a_name_character", "/a\\b", {"/a\\"}, {}, false},
        FolderCase{"empty_included_entry_matches_nothing", "/a/b", {""}, {}, false},
        FolderCase{"empty_excluded_entry_matches_nothing", "/a/b", {"/a"}, {""}, true}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

TEST(AbsoluteFolderTest, TakesOnlyFullPathsInTheirOneSpelling) {
  // Dots matter only when they are a whole component, so "/a..b/.c/d." passes while "/a/." does
  // not.
  const struct {
    const char* folder;
    bool absolute;
  } cases[] = {{"/", true},         {"/home/u", true},     {"/home/u/", true},   {"/a..b/.c/d.", true},
               {"", false},         {".", false},          {"docs", false},      {"./docs", false},
               {"~/docs", false},   {"/home/./u", false},  {"/home/..", false},  {"/a/../b/", false},
               {"/a/.", false}};
  for (const auto& c : cases) EXPECT_EQ(IsAbsoluteFolder(c.folder), c.absolute) << c.folder;

  EXPECT_TRUE(CheckFoldersAbsolute({}));
  EXPECT_TRUE(CheckFoldersAbsolute({"/a", "/b"}));
  // Two entries are wrong here, and the error names the first one, "b".
  const auto refused = CheckFoldersAbsolute({"/a", "b", "."});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, std::string(msg::kFolderNotAbsolute) + "b");
}

}  // namespace
}  // namespace quorvel::config
