/*
 * Walks a presentation's ZIP members once and joins the text of those whose names match a numbered
 * slide or notes part; path and memory input share FromArchive.
 */
#include "extract/pptx/pptx.h"

#include "extract/util/file_bytes.h"
#include "extract/util/xml/member_text.h"
#include "extract/util/zip/archive.h"
#include "extract/util/zip/member_name.h"

namespace quorvel::extract::pptx {
namespace {

std::string FromArchive(Expected<std::unique_ptr<zip::Archive>> opened) {
  const std::unique_ptr<zip::Archive> owned = ValueOrAbort(std::move(opened));
  zip::Archive& archive = *owned;
  std::string text;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    std::string name = archive.Name(i);
    if (!zip::MatchesNumberedXml(name, "ppt/slides/slide") &&
        !zip::MatchesNumberedXml(name, "ppt/notesSlides/notesSlide"))
      continue;
    // The limit applies to each part separately, so the joined text can be longer.
    text += ValueOrOutcome(xml::MemberToText(archive, i, kTextLimit));
  }
  return "\n" + text + "\n";
}

}  // namespace

std::string ConvertText(const std::string& path) {
  // Checked first so that an unopenable file reports the system's error rather than libzip's;
  // ConvertPptx called directly skips this.
  ValueOrOutcome(CheckOpens(path));
  return ConvertPptx(path);
}

std::string ConvertPptx(const std::string& path) { return FromArchive(zip::Archive::Open(path)); }

std::string ConvertPptxBytes(const std::uint8_t* data, std::size_t size) {
  return FromArchive(zip::Archive::FromBytes(data, size));
}

}  // namespace quorvel::extract::pptx
