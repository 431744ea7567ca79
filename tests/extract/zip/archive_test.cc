#include "extract/util/zip/archive.h"

#include <gtest/gtest.h>

#include "extract/util/zip/member_name.h"
#include "extract/zip/zip_maker.h"

namespace quorvel::extract::zip {
namespace {

using quorvel::testing::Bytes;
using quorvel::testing::MakeZip;

TEST(MemberName, NumberedPartPatternsMatchLikeTheRegularExpression) {
  struct Case {
    const char* name;
    bool match;
  } cases[] = {
      {"word/header1.xml", true},
      {"word/header12.xml", true},
      {"word/header1Axml", true},      // "." is any character
      {"word/header12xml", true},      // the last digit stands in for "."
      {"word/header1\xC3\xA9xml", true},  // one multi-byte character
      {"word/header.xml", false},      // at least one digit
      {"word/header1.xmlx", false},    // anchored at the end
      {"word/header1.XML", false},     // case-sensitive
      {"word/Header1.xml", false},
      {"xword/header1.xml", false},    // anchored at the start
      {"word/header1\nxml", false},    // "." never matches a line feed
      {"word/header1..xml", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesNumberedXml(c.name, "word/header"), c.match) << c.name;
}

TEST(Archive, ListsMembersInArchiveOrderAndReadsThem) {
  std::string zip = MakeZip({{"b.xml", "second"}, {"a.xml", "first"}});
  auto archive = Archive::FromBytes(Bytes(zip), zip.size());
  ASSERT_TRUE(archive) << archive.error().text;
  ASSERT_EQ((*archive)->size(), 2u);
  EXPECT_EQ((*archive)->Name(0), "b.xml");
  EXPECT_EQ((*archive)->Find("a.xml"), std::optional<std::size_t>(1));
  EXPECT_FALSE((*archive)->Find("missing.xml"));
  auto member = (*archive)->OpenMember(0);
  ASSERT_TRUE(member);
  auto whole = (*member)->ReadAll();
  EXPECT_EQ(whole.bytes, "second");
  EXPECT_EQ(whole.error, "");
}

TEST(Archive, NoArchiveIsAnErrorWithTheLibraryText) {
  std::string junk = "this is no zip archive at all";
  auto archive = Archive::FromBytes(Bytes(junk), junk.size());
  ASSERT_FALSE(archive);
  EXPECT_FALSE(archive.error().text.empty());
  auto missing = Archive::Open("/nonexistent/x.zip");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "open /nonexistent/x.zip: No such file or directory");
}

TEST(Archive, MemberThatInflatesPastTheBoundIsAFileIssue) {
  // Compresses to about a quarter of a megabyte; reading it must stop at the bound, not at 4 GiB.
  std::string zip = MakeZip({{"bomb.xml", std::string(kMaxMemberBytes + 1, ' ')}});
  auto archive = Archive::FromBytes(Bytes(zip), zip.size());
  ASSERT_TRUE(archive);
  auto member = (*archive)->OpenMember(0);
  ASSERT_TRUE(member);
  try {
    (*member)->ReadAll();
    FAIL() << "no failure";
  } catch (const ExtractFailure& e) {
    EXPECT_STREQ(e.what(), kFileIssue);
  }
}

}  // namespace
}  // namespace quorvel::extract::zip
