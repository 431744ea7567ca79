#include "extract/epub/epub.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "extract/html/html.h"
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
  return html::StripText(whole.bytes).text;
}

TextResult FromArchive(Expected<std::unique_ptr<zip::Archive>> opened) {
  if (!opened) throw ExtractFailure(opened.error().text);
  zip::Archive& archive = **opened;
  std::string text;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    if (IsHtmlMember(archive.Name(i))) {
      auto part = parseHtmlText(archive, i);
      if (!part) return {"", part.error().text};
      text += *part;
    }
    if (text.size() > kTextLimit) break;
  }
  return {std::move(text), ""};
}

}  // namespace

TextResult ConvertText(const std::string& path) { return ConvertEpub(path); }

TextResult ConvertEpub(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {"", "open " + path + ": " + std::strerror(errno)};
  ::close(fd);
  return FromArchive(zip::Archive::Open(path));
}

TextResult ConvertEpubBytes(const std::uint8_t* data, std::size_t size) {
  return FromArchive(zip::Archive::FromBytes(data, size));
}

}  // namespace quorvel::extract::epub
