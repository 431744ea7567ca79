/*
 * Runs GetText from path to cleaned text: choosing the reader, extracting and cleaning up. Plain
 * text is checked in several encodings, and files that cannot be opened by their exact error.
 * Documents under misleading names are compared with what the right reader gives when it is called
 * directly, and one fixture for each format is searched for words it is known to hold. In these
 * tests a failure comes back in the error field together with empty text.
 */
#include "extract/convert/convert.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "extract/convert/extractor.h"
#include "extract/convert/fix_utf.h"
#include "extract/convert/sniff.h"
#include "extract/encode/charset_bytes.h"
#include "support/scratch_dir.h"

namespace quorvel::extract::convert {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

const std::string kFixtures = QUORVEL_FIXTURES;

// Holds nothing that the clean-up changes, so it can stand unaltered in the expected text.
const std::string kChinese =
    "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。床前明月光，疑是地上霜。举头望明月，低头思故乡。"
    "白日依山尽，黄河入海流。欲穷千里目，更上一层楼。文档搜索服务在本机上查找文件的名称和内容。";

// A copy of a ZIP package with a large incompressible member put first, which hides the package's
// type from content sniffing (it then reads as a plain ZIP archive).
void CopyWithLeadingFiller(const std::string& from, const std::string& to) {
  int err = 0;
  zip_t* src = zip_open(from.c_str(), ZIP_RDONLY, &err);
  zip_t* dst = zip_open(to.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!src || !dst) throw std::runtime_error("zip_open");
  // Static because libzip does not copy the buffer: it reads the bytes only when zip_close writes
  // the archive, so they must live until then.
  static std::string filler(70000, '\0');
  std::mt19937 random(7);
  for (char& c : filler) c = static_cast<char>(random());
  // The last argument, 0, leaves the buffer's ownership here; libzip must not free a std::string's
  // memory.
  zip_source_t* lead = zip_source_buffer(dst, filler.data(), filler.size(), 0);
  // Added before the loop below, so that it gets the first place in the new archive.
  const zip_int64_t lead_index = zip_file_add(dst, "aaa.bin", lead, 0);
  // Stored without compression, so all 70000 bytes stand ahead of the package's own members.
  zip_set_file_compression(dst, static_cast<zip_uint64_t>(lead_index), ZIP_CM_STORE, 0);
  for (zip_int64_t i = 0; i < zip_get_num_entries(src, 0); ++i) {
    // Start 0 and length -1 take the member whole. The source only refers to src, which is read
    // later.
    zip_source_t* member = zip_source_zip(dst, src, static_cast<zip_uint64_t>(i), 0, 0, -1);
    zip_file_add(dst, zip_get_name(src, static_cast<zip_uint64_t>(i), 0), member, 0);
  }
  // The archive is written here, with the members drawn from src, so src may be closed only
  // afterwards.
  if (zip_close(dst) != 0) throw std::runtime_error("zip_close");
  zip_close(src);
}

// The expected text for a known reader: it names the extractor itself and so bypasses the choice
// of route that the tests check.
std::string CleanedTextOf(Extractor extractor, const std::string& path) {
  return CleanText(RunExtractor(extractor, path));
}

TEST(GetText, PlainTextInAnyEncodingComesBackAsCleanUtf8) {
  ScratchDir dir;
  // CR and LF each become a space and so does the tab, which gives the two spaces and the one
  // space in cleaned. The GBK bytes carry no mark of their encoding, so it has to be found from
  // the text itself.
  const std::string text = kChinese + "\r\nsearch words\t" + kChinese;
  const std::string cleaned = kChinese + "  search words " + kChinese;
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"utf8.txt", text, cleaned},
      {"gbk.txt", quorvel::extract::testing::FromUtf8(text, "GBK"), cleaned},
      // the byte-order mark converts to U+FEFF, a format character that the clean-up keeps
      {"utf16.txt", "\xFF\xFE" + quorvel::extract::testing::FromUtf8(text, "UTF-16LE"), "\uFEFF" + cleaned},
      {"no-extension", text, cleaned},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(dir / c.name, c.bytes);
    const TextResult r = GetText(dir / c.name);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.text, c.expected);
  }
}

TEST(GetText, MissingTextFileFailsWithTheSystemTextAndNoText) {
  ScratchDir dir;
  const std::string path = dir / "missing.txt";
  const TextResult r = GetText(path);
  // The whole message is pinned: the path stands between "open " and the system's text for the
  // error.
  EXPECT_EQ(r.error, "open " + path + ": " + std::strerror(ENOENT));
  EXPECT_EQ(r.text, "");
}

TEST(GetText, EmptyPathFailsToOpen) {
  const TextResult r = GetText("");
  // An empty path leaves nothing between "open " and the colon; opening it fails with ENOENT, as
  // for a missing file.
  EXPECT_EQ(r.error, std::string("open : ") + std::strerror(ENOENT));
  EXPECT_EQ(r.text, "");
}

// Documents under a misleading extension reach the reader of their content, and their text comes
// back cleaned.
TEST(GetText, ReadsDocumentsByTheirContent) {
  ScratchDir dir;
  const std::string rtf = kFixtures + "/rtf/letter.rtf";
  const std::string docx = kFixtures + "/docx/report.docx";
  const std::string doc = kFixtures + "/doc/english.doc";
  const std::string wps = kFixtures + "/doc/chinese.wps";
  const std::string xlsx = kFixtures + "/xlxs/book.xlsx";
  const std::string pptx = kFixtures + "/pptx/deck.pptx";
  const std::string hidden_docx = dir / "hidden.zip";
  CopyWithLeadingFiller(docx, hidden_docx);
  ASSERT_EQ(SniffFile(hidden_docx)->ext, "");  // the filler did hide the package

  struct Case {
    std::string source, saved_as;
    // The reader that fits the content of source, whatever saved_as suggests.
    Extractor reader;
  } cases[] = {
      {rtf, "rtf.doc", Extractor::kRtf},
      {rtf, "rtf.docx", Extractor::kRtf},
      {rtf, "rtf.wps", Extractor::kRtf},
      {docx, "docx.doc", Extractor::kDocx},
      {docx, "docx.wps", Extractor::kDocx},
      {hidden_docx, "hidden.wps", Extractor::kDocx},  // no compound file: read as a package
      {doc, "doc.docx", Extractor::kDoc},
      {wps, "kingsoft.wps", Extractor::kDoc},
      {xlsx, "xlsx.xls", Extractor::kXlsx},
      {pptx, "pptx.ppt", Extractor::kPptx},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved_as);
    const std::string path = dir / c.saved_as;
    fs::copy_file(c.source, path);
    // Taken from the source under its own name, not from the renamed copy, so the misleading
    // extension plays no part in it.
    const std::string expected = CleanedTextOf(c.reader, c.source);
    // Without this, two empty texts would count as a match.
    ASSERT_FALSE(expected.empty());
    const TextResult r = GetText(path);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.text, expected);
  }
}

// These fixtures carry extensions that fit their content. The words are looked up in the cleaned
// text, so a phrase that spans a line end must be written here with a space.
TEST(GetText, EveryFormatReachesItsReader) {
  struct Case {
    const char* fixture;
    const char* words;  // only that format's reader finds these
  } cases[] = {
      {"rtf/letter.rtf", "Dear customer, 感谢您的来信。"},
      {"doc/english.doc", "The quarterly report covers revenue"},
      {"docx/report.docx", "Header alpha 页眉"},
      {"xlx/book.xls", "Apple-苹果"},
      {"xlxs/book.xlsx", "North,北方,1234.5"},
      {"ppt/deck.ppt", "Quarterly review,季度报告"},
      {"pptx/deck.pptx", "Roadmap overview 产品路线图"},
      {"ofd/outline.ofd", "Annual summary年度总结"},
      {"epub/book.epub", "第三章 秋天的收获。"},
      {"html/utf8.html", "文档搜索 Document Search"},
      {"mht/archive.mht", "网页存档 Web Archive"},
      {"chm/help.chm", "帮助文件 Help File"},
      {"mobi/palmdoc.mobi", "PalmDOC 压缩 book"},
      {"mobi/huffcdic.azw", "HUFF CDIC 哈夫曼 book"},
      {"mobi/plain.azw3", "Uncompressed 未压缩 book"},
  };
  for (const auto& c : cases) {
    const TextResult r = GetText(kFixtures + "/" + c.fixture);
    EXPECT_EQ(r.error, "") << c.fixture;
    // Only the first 300 bytes go into the message, since a whole document would bury it.
    EXPECT_NE(r.text.find(c.words), std::string::npos) << c.fixture << ": " << r.text.substr(0, 300);
  }
}

// Only ".wps" falls back to the package reader; a ".doc" that is no compound file fails.
TEST(GetText, DocWithoutCompoundFileFails) {
  const TextResult r = GetText(kFixtures + "/doc/not-ole.doc");
  EXPECT_NE(r.error.find("bad signature"), std::string::npos) << r.error;
  EXPECT_EQ(r.text, "");
}

}  // namespace
}  // namespace quorvel::extract::convert
