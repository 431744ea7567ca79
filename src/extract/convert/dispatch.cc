/*
 * Maps an extension to the extractor that should read the file. Two tables are searched in turn:
 * the first decides by the extension alone, the second names a function that sniffs the content.
 * When sniffing fails or finds a type the function does not look for, the extension's own format
 * is used. An extension in neither table, or an empty one, means plain text.
 */
#include "extract/convert/dispatch.h"

#include <string_view>

#include "extract/convert/sniff.h"

namespace quorvel::extract::convert {
namespace {

struct ByExtension {
  std::string_view ext;
  Extractor extractor;
};

// Extensions that are taken at their word.
constexpr ByExtension kDirect[] = {
    {".rtf", Extractor::kRtf},    {".xlsx", Extractor::kXlsx}, {".pptx", Extractor::kPptx},
    {".ofd", Extractor::kOfd},    {".epub", Extractor::kEpub}, {".htm", Extractor::kHtml},
    {".html", Extractor::kHtml},  {".xhtml", Extractor::kHtml}, {".mht", Extractor::kMht},
    {".mhtml", Extractor::kMht},  {".chm", Extractor::kChm},   {".azw", Extractor::kMobi},
    {".azw3", Extractor::kMobi},  {".mobi", Extractor::kMobi},
};

// Tests s first, so a failed sniff answers false and its missing value is not read.
bool IsRtf(const Expected<Sniffed>& s) { return s && s->mime == "text/rtf"; }
bool HasExt(const Expected<Sniffed>& s, std::string_view ext) { return s && s->ext == ext; }

// The flag goes only with the binary Word route, whose reader can report that the file is no
// compound file.
Route Wps(const std::string& path) {
  const auto s = SniffFile(path);
  if (IsRtf(s)) return {Extractor::kRtf};
  if (HasExt(s, ".docx")) return {Extractor::kDocx};
  return {Extractor::kDoc, /*ooxml_if_not_compound=*/true};
}

Route Doc(const std::string& path) {
  const auto s = SniffFile(path);
  if (IsRtf(s)) return {Extractor::kRtf};
  if (HasExt(s, ".docx")) return {Extractor::kDocx};
  return {Extractor::kDoc};
}

Route Docx(const std::string& path) {
  const auto s = SniffFile(path);
  if (IsRtf(s)) return {Extractor::kRtf};
  if (HasExt(s, ".doc")) return {Extractor::kDoc};
  return {Extractor::kDocx};
}

// Only one sniffed type changes the route: RTF content named ".xls" still goes to kXls.
Route Xls(const std::string& path) {
  return {HasExt(SniffFile(path), ".xlsx") ? Extractor::kXlsx : Extractor::kXls};
}

Route Ppt(const std::string& path) {
  return {HasExt(SniffFile(path), ".pptx") ? Extractor::kPptx : Extractor::kPpt};
}

struct Sniffing {
  std::string_view ext;
  Route (*choose)(const std::string& path);
};

// Extensions under which other formats are often saved.
constexpr Sniffing kSniffing[] = {
    {".wps", Wps}, {".doc", Doc}, {".docx", Docx}, {".xls", Xls}, {".ppt", Ppt},
};

}  // namespace

Route ChooseRoute(const std::string& ext, const std::string& path) {
  // The comparison is exact, so ext must already be lower case: ".RTF" would fall through to
  // kText.
  for (const auto& row : kDirect)
    if (row.ext == ext) return {row.extractor};
  for (const auto& row : kSniffing)
    if (row.ext == ext) return row.choose(path);
  return {Extractor::kText};
}

}  // namespace quorvel::extract::convert
