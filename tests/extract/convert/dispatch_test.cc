/*
 * Checks which extractor a document is sent to when its content and its extension may disagree.
 * Each row of the table names a content source and a file name; the parameterised test puts that
 * content under that name in a scratch folder and compares the answer of ChooseRoute with the
 * expected Route. A second test checks the sniffing step by itself: the extension that SniffFile
 * names for a fixture, and its failure on a missing file.
 */
#include "extract/convert/dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "extract/convert/extension.h"
#include "extract/convert/sniff.h"
#include "support/scratch_dir.h"

namespace quorvel::extract::convert {

// GoogleTest finds this by argument-dependent lookup, which does not look into the unnamed
// namespace below, so it has to stay outside it. Both parts of the route are printed, so that two
// routes differing only in the fallback look different in a failure.
void PrintTo(const Route& r, std::ostream* os) {
  *os << "extractor " << static_cast<int>(r.extractor) << (r.ooxml_if_not_compound ? " then ooxml" : "");
}

namespace {

namespace fs = std::filesystem;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

const std::string kFixtures = QUORVEL_FIXTURES;
// RTF is recognised by its opening "{\rtf", so this short text is enough for the sniffer.
const std::string kRtf = "{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Arial;}} Hello RTF\\par }";


// Where a document with this content, saved under this name, is sent.
struct RouteCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* label;
  std::string source;  // fixture path, "rtf" for a small RTF text, "text" for plain text, "" for no file
  std::string saved_as;
  Route expected;
};

class ChooseRouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(ChooseRouteTest, SniffsWhereExtensionsLie) {
  const RouteCase& c = GetParam();
  ScratchDir dir;
  // The name keeps the case of the table, so "A.DOC" also checks that the extension is lower-cased
  // before the route is chosen.
  const std::string path = dir / c.saved_as;
  if (c.source == "rtf") {
    WriteText(path, kRtf);
  } else if (c.source == "text") {
    // With an empty source none of the branches runs and the path does not exist, which is how the
    // "missing" rows make the sniff fail.
    WriteText(path, "just some words\n");
  } else if (!c.source.empty()) {
    // Throws when the fixture is absent, so a mistyped source fails the test and is not taken for
    // a missing document.
    fs::copy_file(kFixtures + "/" + c.source, path);
  }
  EXPECT_EQ(ChooseRoute(FileExtension(path), path), c.expected);
}

const Route kRtfRoute{Extractor::kRtf};
const Route kDocRoute{Extractor::kDoc};
const Route kDocxRoute{Extractor::kDocx};
// The flag sends a file that is no compound file on to the Office Open XML reader; in this table
// only ".wps" names expect it.
const Route kWpsRoute{Extractor::kDoc, true};

// The "never_sniffed" rows store content of another type on purpose: a binary Word file saved as
// "a.xlsx" must still go to kXlsx, while the same file saved as "a.docx" goes to kDoc.
INSTANTIATE_TEST_SUITE_P(
    Table, ChooseRouteTest,
    ::testing::Values(
        // RTF content under Word names
        RouteCase{"rtf_as_doc", "rtf", "a.doc", kRtfRoute},
        RouteCase{"rtf_as_docx", "rtf", "a.docx", kRtfRoute},
        RouteCase{"rtf_as_wps", "rtf", "a.wps", kRtfRoute},
        RouteCase{"rtf_as_DOC", "rtf", "A.DOC", kRtfRoute},
        // Office Open XML under binary names
        RouteCase{"docx_as_doc", "docx/report.docx", "a.doc", kDocxRoute},
        RouteCase{"docx_as_wps", "docx/report.docx", "a.wps", kDocxRoute},
        RouteCase{"xlsx_as_xls", "xlxs/book.xlsx", "a.xls", {Extractor::kXlsx}},
        RouteCase{"pptx_as_ppt", "pptx/deck.pptx", "a.ppt", {Extractor::kPptx}},
        // binary documents
        RouteCase{"doc_as_docx", "doc/english.doc", "a.docx", kDocRoute},
        RouteCase{"doc_as_doc", "doc/english.doc", "a.doc", kDocRoute},
        RouteCase{"wps_binary", "doc/chinese.wps", "a.wps", kWpsRoute},
        RouteCase{"xls_as_xls", "xlx/book.xls", "a.xls", {Extractor::kXls}},
        RouteCase{"ppt_as_ppt", "ppt/deck.ppt", "a.ppt", {Extractor::kPpt}},
        RouteCase{"docx_as_docx", "docx/report.docx", "a.docx", kDocxRoute},
        // neither: the extension's own reader
        RouteCase{"text_as_wps", "text", "a.wps", kWpsRoute},
        RouteCase{"text_as_doc", "text", "a.doc", kDocRoute},
        RouteCase{"text_as_docx", "text", "a.docx", kDocxRoute},
        // sniff fails on a missing file
        RouteCase{"missing_doc", "", "a.doc", kDocRoute},
        RouteCase{"missing_docx", "", "a.docx", kDocxRoute},
        RouteCase{"missing_wps", "", "a.wps", kWpsRoute},
        RouteCase{"missing_xls", "", "a.xls", {Extractor::kXls}},
        RouteCase{"missing_ppt", "", "a.ppt", {Extractor::kPpt}},
        // no sniff at all: the extension decides
        RouteCase{"xlsx_never_sniffed", "doc/english.doc", "a.xlsx", {Extractor::kXlsx}},
        RouteCase{"pptx_never_sniffed", "rtf", "a.pptx", {Extractor::kPptx}},
        RouteCase{"rtf_never_sniffed", "docx/report.docx", "a.rtf", kRtfRoute},
        RouteCase{"xhtml", "", "a.xhtml", {Extractor::kHtml}},
        RouteCase{"mhtml", "", "a.mhtml", {Extractor::kMht}},
        RouteCase{"azw3", "", "a.azw3", {Extractor::kMobi}},
        RouteCase{"chm", "", "a.chm", {Extractor::kChm}},
        RouteCase{"other_extension", "rtf", "a.txt", {Extractor::kText}},
        RouteCase{"no_extension", "docx/report.docx", "README", {Extractor::kText}}),
    [](const auto& info) { return info.param.label; });

TEST(SniffFile, NamesOfficeTypesByContent) {
  struct Case {
    // An empty ext means that the sniff succeeded but found no office type, as for the EPUB; that
    // differs from the error a missing file gives.
    std::string fixture, ext;
  } cases[] = {
      {"doc/english.doc", ".doc"},  {"docx/report.docx", ".docx"}, {"xlxs/book.xlsx", ".xlsx"},
      {"pptx/deck.pptx", ".pptx"},  {"rtf/letter.rtf", ".rtf"},    {"xlx/book.xls", ".xls"},
      {"ppt/deck.ppt", ".ppt"},     {"epub/book.epub", ""},
  };
  for (const auto& c : cases) {
    auto s = SniffFile(kFixtures + "/" + c.fixture);
    // Must be an ASSERT, because the next line reads through s.
    ASSERT_TRUE(s) << c.fixture << ": " << s.error().text;
    EXPECT_EQ(s->ext, c.ext) << c.fixture << " (" << s->mime << ")";
  }
  ScratchDir dir;
  EXPECT_FALSE(SniffFile(dir / "missing.doc"));
}

}  // namespace
}  // namespace quorvel::extract::convert
