#include "extract/epub/epub.h"

#include <string_view>

#include "extract/html/html.h"
#include "extract/util/file_bytes.h"
#include "extract/util/xml/member_text.h"
#include "extract/util/zip/archive.h"

namespace quorvel::extract::epub {
namespace {

bool IsHtmlMember(std::string_view name) {
  auto ends = [&](std::string_view tail) {
    return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
  };
  return ends("html") || ends("htm");
}

// The text of one HTML member; a read error keeps what was read before it.
Expected<std::string> parseHtmlText(zip::Archive& archive, std::size_t index) {
  auto member = archive.OpenMember(index);
  if (!member) return Fail(xml::OpeningError(archive.Name(index), member.error().text));
  zip::Member::Whole whole = (*member)->ReadAll();
  return html::StripText(whole.bytes);
}

std::string FromArchive(Expected<std::unique_ptr<zip::Archive>> opened) {
  const std::unique_ptr<zip::Archive> owned = ValueOrAbort(std::move(opened));
  zip::Archive& archive = *owned;
  std::string text;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    if (IsHtmlMember(archive.Name(i))) {
      text += ValueOrOutcome(parseHtmlText(archive, i));
      // A unit whose last words are not in a block element must not run into the next unit.
      text += '\n';
    }
    if (text.size() > kTextLimit) break;
  }
  return text;
}

}  // namespace

std::string ConvertText(const std::string& path) { return ConvertEpub(path); }

std::string ConvertEpub(const std::string& path) {
  ValueOrOutcome(CheckOpens(path));
  return FromArchive(zip::Archive::Open(path));
}

std::string ConvertEpubBytes(const std::uint8_t* data, std::size_t size) {
  return FromArchive(zip::Archive::FromBytes(data, size));
}

}  // namespace quorvel::extract::epub
