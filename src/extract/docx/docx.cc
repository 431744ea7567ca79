#include "extract/docx/docx.h"

#include "extract/util/xml/member_text.h"
#include "extract/util/xml/text_walks.h"
#include "extract/util/zip/archive.h"
#include "extract/util/zip/member_name.h"

namespace quorvel::extract::docx {
namespace {

TextResult FromArchive(Expected<std::unique_ptr<zip::Archive>> opened, Properties* properties) {
  if (!opened) throw ExtractFailure(opened.error().text);
  zip::Archive& archive = **opened;
  std::string headers, body, footers;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    std::string name = archive.Name(i);
    if (name == "docProps/core.xml") {
      // Its properties never reach the text, but a damaged one still fails the document.
      auto props = xml::ParseMember<Properties>(archive, i, xml::XMLToMap);
      if (!props) return {"", props.error().text};
      if (properties) *properties = std::move(*props);
    } else if (name == "word/document.xml") {
      auto text = xml::MemberToText(archive, i, kTextLimit);
      if (!text) return {"", text.error().text};
      body = std::move(*text);
    } else if (zip::MatchesNumberedXml(name, "word/header")) {
      auto text = xml::MemberToText(archive, i, kTextLimit);
      if (!text) return {"", text.error().text};
      headers += *text + "\n";
    } else if (zip::MatchesNumberedXml(name, "word/footer")) {
      auto text = xml::MemberToText(archive, i, kTextLimit);
      if (!text) return {"", text.error().text};
      footers += *text + "\n";
    }
  }
  return {headers + "\n" + body + "\n" + footers, ""};
}

}  // namespace

TextResult ConvertDocx(const std::string& path, Properties* properties) {
  return FromArchive(zip::Archive::Open(path), properties);
}

TextResult ConvertDocxBytes(const std::uint8_t* data, std::size_t size, Properties* properties) {
  return FromArchive(zip::Archive::FromBytes(data, size), properties);
}

}  // namespace quorvel::extract::docx
