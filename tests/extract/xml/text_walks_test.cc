/*
 * Runs short XML strings through three walks: one collects character data, one collects Title
 * attributes, and one maps element names to their text. Each pulls its input from a source and
 * gives either the result or an error, so the cases check both the exact text and the wording of
 * failures. The first two also take the names that cause line breaks and the names whose content
 * is skipped.
 */
#include "extract/util/xml/text_walks.h"

#include <gtest/gtest.h>

namespace quorvel::extract::xml {
namespace {

struct TextCase {
  const char* name;
  std::string xml;
  // Compared before a run is added, not after: at limit 3, "ab" still admits "cd", and only then
  // is "ef" refused.
  std::size_t limit;
  std::string want;
};

TEST(XMLToText, CollectsTextWithBreaksAndWithoutSkippedElements) {
  const TextCase cases[] = {
      {"breaks by local name", "<w:d><w:p><w:t>a</w:t><w:br/><w:t>b</w:t><w:tab/>c</w:p></w:d>", 100,
       "\na\nb\nc"},
      {"white space between elements is text", "<a> <b>x</b>\n</a>", 100, " x\n"},
      {"entities resolved", "<t>a &amp; b &#x4E2D;&lt;</t>", 100, "a & b \xE4\xB8\xAD<"},
      {"field codes and scripts skipped, nested too",
       "<p><instrText>PAGE<p>x</p></instrText>t<script><br/>js</script>u</p>", 100, "\ntu"},
      {"unbound prefix is no error", "<x:a><y:p/>z</x:a>", 100, "\nz"},
      {"empty document", "", 100, ""},
      {"white space only", "  \n", 100, ""},
      {"stops before the run that finds the limit reached", "<r><t>ab</t><t>cd</t><t>ef</t></r>", 3, "abcd"},
      {"one run split at an entity counts once", "<r><t>ab&amp;cd</t><t>ef</t></r>", 3, "ab&cd"},
      {"no line feed once the limit is reached", "<r><t>abc</t><p/></r>", 3, "abc"},
  };
  for (const auto& c : cases) {
    auto text = XMLToText(StringSource(c.xml), kBreakNames, kSkipNames, c.limit);
    ASSERT_TRUE(text) << c.name << ": " << text.error().text;
    EXPECT_EQ(*text, c.want) << c.name;
  }
}

TEST(XMLToText, MalformedOrTruncatedXmlIsAnError) {
  // In turn: a wrong end tag, input that ends inside open elements, and an entity nobody declared.
  for (const char* xml : {"<a><b></a>", "<a><b>text", "<a>&undefined;</a>"}) {
    auto text = XMLToText(StringSource(xml), kBreakNames, kSkipNames, 100);
    ASSERT_FALSE(text) << xml;
    EXPECT_EQ(text.error().text.rfind("XML syntax error on line ", 0), 0u) << text.error().text;
  }
}

TEST(XMLToText, SourceErrorsEndTheWalk) {
  // Fails on the first read; its message must come through unchanged, without the prefix for
  // syntax errors.
  XmlSource failing = [](char*, std::size_t) -> Expected<std::size_t> { return Fail("CRC error"); };
  auto text = XMLToText(failing, kBreakNames, kSkipNames, 100);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().text, "CRC error");
}

TEST(XmlTitleToText, TakesTitleAttributesInDocumentOrder) {
  std::string xml =
      "<ofd:Doc xmlns:ofd='u'><ofd:Outline Title='A' Count='2'><ofd:Item ofd:Title='B' Other='z'/>"
      "</ofd:Outline><p Title='C'>body text</p><script Title='D'><i Title='E'/></script>"
      "<x Title='&#x4E2D;'/></ofd:Doc>";
  auto text = XmlTitleToText(StringSource(xml), kBreakNames, kSkipNames);
  ASSERT_TRUE(text) << text.error().text;
  // The break for p comes after its own title, hence C before the line feed. The title of script
  // itself is taken, but E inside it is skipped.
  EXPECT_EQ(*text, "ABC\nD\xE4\xB8\xAD");
}

TEST(XMLToMap, KeepsTheLastRunUnderTheElementStartedLast) {
  std::string xml = "<cp:props><dc:title>Report &amp; more</dc:title><dc:creator>Me</dc:creator></cp:props>";
  auto map = XMLToMap(StringSource(xml));
  ASSERT_TRUE(map) << map.error().text;
  // Keys are local names: dc:title is found as title.
  EXPECT_EQ((*map)["title"], "Report & more");
  EXPECT_EQ((*map)["creator"], "Me");
  EXPECT_FALSE(XMLToMap(StringSource("<a><b>")));
}

}  // namespace
}  // namespace quorvel::extract::xml
