#include "extract/pptx/pptx.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "extract/util/xml/member_text.h"
#include "extract/util/zip/archive.h"
#include "extract/util/zip/member_name.h"

namespace quorvel::extract::pptx {
namespace {

TextResult FromArchive(Expected<std::unique_ptr<zip::Archive>> opened) {
  if (!opened) throw ExtractFailure(opened.error().text);
  zip::Archive& archive = **opened;
  std::string text;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    std::string name = archive.Name(i);
    if (!zip::MatchesNumberedXml(name, "ppt/slides/slide") &&
        !zip::MatchesNumberedXml(name, "ppt/notesSlides/notesSlide"))
      continue;
    auto part = xml::MemberToText(archive, i, kTextLimit);
    if (!part) return {"", part.error().text};
    text += *part;
  }
  return {"\n" + text + "\n", ""};
}

}  // namespace

TextResult ConvertText(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {"", "open " + path + ": " + std::strerror(errno)};
  ::close(fd);
  return ConvertPptx(path);
}

TextResult ConvertPptx(const std::string& path) { return FromArchive(zip::Archive::Open(path)); }

TextResult ConvertPptxBytes(const std::uint8_t* data, std::size_t size) {
  return FromArchive(zip::Archive::FromBytes(data, size));
}

}  // namespace quorvel::extract::pptx
