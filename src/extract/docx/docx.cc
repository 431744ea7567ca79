/*
 * Walks the archive once, sorting the converted parts into headers, body and footers, and joins
 * them at the end. The body may therefore come anywhere in the archive, but several headers or
 * footers keep their archive order. Both entry points differ only in how the archive is opened.
 */
#include "extract/docx/docx.h"

#include "extract/util/xml/member_text.h"
#include "extract/util/xml/text_walks.h"
#include "extract/util/zip/archive.h"
#include "extract/util/zip/member_name.h"

namespace quorvel::extract::docx {
namespace {

std::string FromArchive(Expected<std::unique_ptr<zip::Archive>> opened, Properties* properties) {
  const std::unique_ptr<zip::Archive> owned = ValueOrAbort(std::move(opened));
  zip::Archive& archive = *owned;
  std::string headers, body, footers;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    std::string name = archive.Name(i);
    if (name == "docProps/core.xml") {
      // Its properties never reach the text, but a damaged one still fails the document.
      Properties props = ValueOrOutcome(xml::ParseMember<Properties>(archive, i, xml::XMLToMap));
      // The caller's map is replaced whole, and left untouched when the archive has no such
      // member.
      if (properties) *properties = std::move(props);
    } else if (name == "word/document.xml") {
      body = ValueOrOutcome(xml::MemberToText(archive, i, kTextLimit));
    } else if (zip::MatchesNumberedXml(name, "word/header")) {
      headers += ValueOrOutcome(xml::MemberToText(archive, i, kTextLimit)) + "\n";
    } else if (zip::MatchesNumberedXml(name, "word/footer")) {
      footers += ValueOrOutcome(xml::MemberToText(archive, i, kTextLimit)) + "\n";
    }
  }
  // Header "H", body "B" and footer "F" give "H\n\nB\nF\n"; a body alone gives "\nB\n".
  return headers + "\n" + body + "\n" + footers;
}

}  // namespace

std::string ConvertDocx(const std::string& path, Properties* properties) {
  return FromArchive(zip::Archive::Open(path), properties);
}

std::string ConvertDocxBytes(const std::uint8_t* data, std::size_t size, Properties* properties) {
  return FromArchive(zip::Archive::FromBytes(data, size), properties);
}

}  // namespace quorvel::extract::docx
