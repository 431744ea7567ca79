/*
 * Checks the string rules that decide which folders and files are indexed and which get their
 * content read. Each test passes literal paths or names to one function and compares the answer,
 * so no path has to exist and the cases can run in any order. The tables hold near misses beside
 * the hits, such as a sibling folder with a shared prefix, which is where a loosened comparison
 * would show first.
 */
#include "search/fileindex/name_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::fileindex {
namespace {

struct IgnoreCase {
  const char* folder;
  std::vector<std::string> excluded;
  bool ignored;
};

TEST(IgnoreFolderTest, ExcludedRecycleAndTrashFolders) {
  const std::string home = "/home/u";
  // Each folder ends in "/", as the rule expects it, while an excluded entry may come with or
  // without one. Comparing up to that slash is what separates "/data/docs/" from "/data/docs2/".
  const IgnoreCase cases[] = {
      {"/data/docs/", {"/data/docs"}, true},              // the excluded folder itself
      {"/data/docs/a/", {"/data/docs/"}, true},           // under it, written with "/"
      {"/data/docs2/", {"/data/docs"}, false},            // a sibling that shares a prefix
      {"/Data/docs/", {"/data/docs"}, false},             // case-sensitive
      {"/data/x/", {""}, false},                          // an empty entry excludes nothing
      {"/mnt/d/$RECYCLE.BIN/", {}, true},
      {"/mnt/d/old$Recycle.Bin2/", {}, true},             // anywhere in the path
      {"/mnt/d/System Volume Information/x/", {}, true},
      {"/mnt/d/$recycle.bin/", {}, false},
      {"/mnt/usb/.Trash-1000/files/", {}, true},
      {"/mnt/usb/.Trash/", {}, true},
      {"/mnt/usb/my.Trash.notes/", {}, false},            // only whole elements named so
      {"/home/u/.local/share/Trash/files/", {}, true},
      {"/home/other/.local/share/Trash/", {}, false},     // another user's, not this home's
      {"/home/u/.local/share/", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ignoreFolder(c.folder, c.excluded, home), c.ignored) << c.folder;
}

TEST(BadDocfileTest, OwnerFilesOfOfficeProgramsOnly) {
  // The "~$" must open the last path element: "x~$a.doc" has it too late, and "~$dir/report.docx"
  // has it on a folder.
  const std::pair<const char*, bool> cases[] = {
      {"/d/~$report.docx", true}, {"/d/~$a.xls", true},      {"/d/~$a.pptx", true},
      {"/d/~$REPORT.DOCX", false},  // the test is case-sensitive
      {"/d/~$notes.txt", false},    {"/d/x~$a.doc", false},  {"/d/~$dir/report.docx", false},
  };
  for (auto [path, bad] : cases) EXPECT_EQ(badDocfile(path), bad) << path;
}

TEST(NeedContentTest, ComparesTheLowerCasedExtensionWithOrWithoutItsDot) {
  // One entry without a dot and one with it, as both spellings must match. ".doc" fails although
  // "docx" begins with it, so whole extensions are compared.
  const std::vector<std::string> types = {"docx", ".pdf"};
  EXPECT_TRUE(needContent(".DOCX", types));
  EXPECT_TRUE(needContent(".pdf", types));
  EXPECT_FALSE(needContent(".doc", types));
  EXPECT_FALSE(needContent(".docx", {}));
}

TEST(ExtWithDotTest, FromTheLastDotUnlessAFolderFollows) {
  EXPECT_EQ(ExtWithDot("/d/a.b/Report.DOCX"), ".DOCX");
  EXPECT_EQ(ExtWithDot("/d/a.b/noext"), "");
  // The path holds a single backslash, which ends the search for a dot just as "/" does.
  EXPECT_EQ(ExtWithDot("/d/a.b\\x"), "");
}

TEST(IsValidUtf8Test, RejectsMalformedSequences) {
  EXPECT_TRUE(IsValidUtf8("报告 2024.docx"));
  // The byte 0xff occurs nowhere in UTF-8.
  EXPECT_FALSE(IsValidUtf8("bad\xff.docx"));
  EXPECT_FALSE(IsValidUtf8("\xc3"));          // cut short
  EXPECT_FALSE(IsValidUtf8("\xc0\xaf"));      // overlong "/"
  EXPECT_FALSE(IsValidUtf8("\xed\xa0\x80"));  // a surrogate
}

}  // namespace
}  // namespace quorvel::fileindex
