// watchd's argument decoding and filters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings.h"
#include "text.h"

namespace watchd {
namespace {

using ::testing::ElementsAre;

// Each character carries six bits and only whole bytes come out. "YQ" has 12 bits, which give one
// byte with four bits dropped; the leftover "Z" in "YWJjZ" has six, too few for a byte.
TEST(Base64DecodeTest, StopsAtPaddingOrForeignCharacterAndKeepsWhatCameBefore) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"L2hvbWUvdQ==", "/home/u"},
      {"YWJj", "abc"},
      {"YWI", "ab"},         // a final group of three characters: two bytes
      {"YQ", "a"},           // of two: one byte
      {"YWJjZ", "abc"},      // a single leftover character: nothing
      {"YWJj*ZGVm", "abc"},  // a foreign character ends the text
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

// Holds pointers only, so the strings passed in must outlive the vector. That is why the encoded
// texts are named variables in the tests.
std::vector<const char*> Argv(std::initializer_list<const char*> args) { return std::vector<const char*>(args); }

TEST(ParseArgumentsTest, DecodesFoldersExtensionsOutputAndExcludes) {
  // "/data/a,/data/Report%2C final/,/tmp/out/" and the escaped comma stays in its folder.
  const std::string folders = "L2RhdGEvYSwvZGF0YS9SZXBvcnQlMkMgZmluYWwv";  // "/data/a,/data/Report%2C final/"
  const std::string out = "L3RtcC9vdXQv";                                // "/tmp/out/"
  const std::string exclude = "L2RhdGEvYS9za2lwLywvdG1wL291dA==";         // "/data/a/skip/,/tmp/out"
  auto argv = Argv({"watchd", folders.c_str(), "doc,txt", out.c_str(), "60", exclude.c_str()});
  auto s = ParseArguments(static_cast<int>(argv.size()), argv.data());
  ASSERT_TRUE(s);
  // The list is split at its commas before %2C is decoded; the other way round the second folder
  // would break in two. Input folders keep a trailing slash, while the output and exclude folders
  // lose theirs.
  EXPECT_THAT(s->input_folders, ElementsAre("/data/a", "/data/Report, final/"));
  // The commas at both ends let an extension be looked up as ",doc,", which cannot match inside a
  // longer one such as docx.
  EXPECT_EQ(s->extension_list, ",doc,txt,");
  EXPECT_EQ(s->out_folder, "/tmp/out");
  EXPECT_EQ(s->interval_seconds, 60);
  EXPECT_THAT(s->exclude_folders, ElementsAre("/data/a/skip", "/tmp/out"));

  // The exclude list may be left out, but the interval may not.
  auto four = Argv({"watchd", folders.c_str(), "all", out.c_str(), "60"});
  s = ParseArguments(static_cast<int>(four.size()), four.data());
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->exclude_folders.empty());
  EXPECT_EQ(s->extension_list, ",all,");

  auto three = Argv({"watchd", folders.c_str(), "all", out.c_str()});
  EXPECT_FALSE(ParseArguments(static_cast<int>(three.size()), three.data()));
}

// Leading digits count, so "12abc" gives 12, and a number too large for an int is held at
// 2147483647. A result of zero or less becomes 300.
TEST(ParseArgumentsTest, IntervalOfZeroNegativeOrNoNumberIs300) {
  struct Case {
    const char* interval;
    int seconds;
  } cases[] = {{"0", 300}, {"-5", 300}, {"abc", 300}, {"", 300}, {"60", 60}, {"12abc", 12}, {"99999999999", 2147483647}};
  for (const Case& c : cases) {
    // Empty folder arguments are accepted here, so the interval alone decides the outcome.
    auto argv = Argv({"watchd", "", "all", "", c.interval});
    auto s = ParseArguments(static_cast<int>(argv.size()), argv.data());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->interval_seconds, c.seconds) << c.interval;
  }
}

TEST(FilterTest, ExtensionsAreMatchedExactlyAndEitherNameOfARenameCounts) {
  Settings doc;
  doc.extension_list = ",doc,";
  Settings all;
  all.extension_list = ",all,";
  // In "/d.doc/readme" the dot belongs to the folder, so the file has no extension. The "all" list
  // also keeps files without one.
  struct Case {
    const Settings* settings;
    const char* path;
    bool kept;
  } changes[] = {
      {&doc, "/d/a.doc", true},       {&doc, "/d/a.DOC", false},    {&doc, "/d/a.docx", false},
      {&doc, "/d/noext", false},      {&doc, "/d.doc/readme", false}, {&all, "/d/noext", true},
      {&all, "/d/a.weird", true},
  };
  for (const Case& c : changes) EXPECT_EQ(AcceptsChange(*c.settings, c.path), c.kept) << c.path;
  EXPECT_TRUE(AcceptsRename(doc, "/d/a.txt", "/d/b.doc"));
  EXPECT_TRUE(AcceptsRename(doc, "/d/b.doc", "/d/a.txt"));
  EXPECT_FALSE(AcceptsRename(doc, "/d/a.txt", "/d/b.pdf"));
  EXPECT_FALSE(AcceptsRename(doc, "/d/a", "/d/b"));
  // With an empty old name the new one alone decides.
  EXPECT_TRUE(AcceptsRename(doc, "", "/d/b.doc"));
}

TEST(ExcludeTest, AFolderExcludesItselfAndWhatLiesUnderItOnly) {
  // The empty entry must exclude nothing, although it is a prefix of every path.
  const std::vector<std::string> excluded = {"/opt/q/watchbox", ""};
  EXPECT_TRUE(IsExcludedPath("/opt/q/watchbox", excluded));
  EXPECT_TRUE(IsExcludedPath("/opt/q/watchbox/QV_FILEMGR_1.txt", excluded));
  // A shared beginning is not enough: the folder name must be followed by a slash or end the path.
  EXPECT_FALSE(IsExcludedPath("/opt/q/watchbox-old/a.doc", excluded));
  EXPECT_FALSE(IsExcludedPath("/home/opt/q/watchbox/a.doc", excluded));
}

// The percent sign is escaped as well, so a name that really contains "%2C" does not come back
// with a comma.
TEST(EscapeTest, CommasPercentsAndLineBreaksSurviveTheRoundTrip) {
  const std::string name = "/d/Report, final 100%\r\n报告.doc";
  const std::string escaped = EscapeField(name);
  EXPECT_EQ(escaped, "/d/Report%2C final 100%25%0D%0A报告.doc");
  EXPECT_EQ(UnescapeField(escaped), name);
  // "%zz" is not hexadecimal and "%4" is too short, so both stay as they are.
  EXPECT_EQ(UnescapeField("50%zz%4"), "50%zz%4");
}

}  // namespace
}  // namespace watchd
