#include "extract/epub/epub.h"

#include <gtest/gtest.h>

#include "extract/answer_of.h"
#include "extract/zip/zip_maker.h"

namespace quorvel::extract::epub {
namespace {

using quorvel::testing::Bytes;
using quorvel::testing::Fixture;
using quorvel::testing::MakeZip;
using quorvel::testing::Members;

TEST(ConvertEpub, RealBookGivesHtmlMembersInArchiveOrder) {
  TextResult r = AnswerOf([&] { return ConvertText(Fixture("epub/book.epub")); });
  EXPECT_EQ(r.error, "");
  std::size_t two = r.text.find("Chapter two"), one = r.text.find("Chapter one");
  ASSERT_NE(two, std::string::npos) << r.text;
  ASSERT_NE(one, std::string::npos) << r.text;
  EXPECT_LT(two, one);  // chapter2.xhtml is stored first
  EXPECT_NE(r.text.find("第一章 春天来了。"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find("第三章 秋天的收获。"), std::string::npos) << r.text;  // GBK member
  EXPECT_NE(r.text.find("link text"), std::string::npos);
  EXPECT_EQ(r.text.find("chapter1.xhtml"), std::string::npos);     // link targets dropped
  EXPECT_EQ(r.text.find("upper case member"), std::string::npos);  // index.HTML is not read
  EXPECT_EQ(r.text.find("Fixture book"), std::string::npos);       // the package file is no HTML
}

TEST(ConvertEpub, FailuresOfFileAndArchive) {
  TextResult missing = AnswerOf([&] { return ConvertText(Fixture("epub/missing.epub")); });
  EXPECT_EQ(missing.text, "");
  EXPECT_NE(missing.error.find("No such file or directory"), std::string::npos);
  EXPECT_THROW(ConvertText(Fixture("epub/book-truncated.epub")), ExtractFailure);
}

TEST(ConvertEpub, StopsAfterTheMemberThatPassesTheLimit) {
  // 50 chapters of 100000 letters each (plus what the HTML converter adds around a paragraph).
  std::string chapter = "<html><body><p>" + std::string(100000, 'z') + "</p></body></html>";
  Members members;
  for (int i = 0; i < 50; ++i) members.push_back({"OEBPS/c" + std::to_string(100 + i) + ".xhtml", chapter});
  std::string one = MakeZip({members[0]});
  std::size_t per_chapter = ConvertEpubBytes(Bytes(one), one.size()).size();
  ASSERT_GE(per_chapter, 100000u);
  std::size_t chapters_read = kTextLimit / per_chapter + 1;  // the first count whose text is longer

  std::string zip = MakeZip(members);
  TextResult r = AnswerOf([&] { return ConvertEpubBytes(Bytes(zip), zip.size()); });
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text.size(), chapters_read * per_chapter);
}

// Units whose text is not in a block element: each unit still ends with a separator.
TEST(ConvertEpub, UnitsStayApart) {
  std::string zip = MakeZip({{"OEBPS/a.xhtml", "<html><body>alpha</body></html>"},
                             {"OEBPS/b.xhtml", "<html><body><span>bravo</span></body></html>"},
                             {"OEBPS/c.html", "charlie"}});
  TextResult r = AnswerOf([&] { return ConvertEpubBytes(Bytes(zip), zip.size()); });
  EXPECT_EQ(r.error, "");
  for (const char* glued : {"alphabravo", "bravocharlie"}) EXPECT_EQ(r.text.find(glued), std::string::npos) << r.text;
  for (const char* word : {"alpha", "bravo", "charlie"}) EXPECT_NE(r.text.find(word), std::string::npos) << r.text;
}

}  // namespace
}  // namespace quorvel::extract::epub
