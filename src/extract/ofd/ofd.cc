#include "extract/ofd/ofd.h"

#include "extract/util/file_bytes.h"
#include "extract/util/xml/member_text.h"
#include "extract/util/zip/archive.h"

namespace quorvel::extract::ofd {

TextResult ConvertText(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  if (!bytes) return {"", bytes.error().text};
  return ConvertOfd(std::move(*bytes));
}

TextResult ConvertOfd(std::vector<std::uint8_t> bytes) {
  auto archive = zip::Archive::FromBytes(std::move(bytes));
  if (!archive) return {"", "error unzipping data: " + archive.error().text};
  std::string titles;
  for (std::size_t i = 0; i < (*archive)->size(); ++i) {
    if ((*archive)->Name(i) != "Doc_0/Document.xml") continue;
    auto text = xml::MemberTitlesToText(**archive, i);  // the last such member wins
    if (!text) return {"", text.error().text};
    titles = std::move(*text);
  }
  return {"\n" + titles + "\n", ""};
}

}  // namespace quorvel::extract::ofd
