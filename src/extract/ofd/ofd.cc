/*
 * Opens the document as a ZIP archive in memory and returns one member's titles, or just the two
 * line feeds when that member is absent.
 */
#include "extract/ofd/ofd.h"

#include "extract/util/file_bytes.h"
#include "extract/util/xml/member_text.h"
#include "extract/util/zip/archive.h"

namespace quorvel::extract::ofd {

std::string ConvertText(const std::string& path) { return ConvertOfd(ValueOrOutcome(ReadFileBytes(path))); }

std::string ConvertOfd(std::vector<std::uint8_t> bytes) {
  auto archive = zip::Archive::FromBytes(std::move(bytes));
  if (!archive) throw ExtractFailure::Outcome("error unzipping data: " + archive.error().text);
  std::string titles;
  for (std::size_t i = 0; i < (*archive)->size(); ++i) {
    if ((*archive)->Name(i) != "Doc_0/Document.xml") continue;
    // A member that cannot be read ends the conversion, even if a later one of the same name is
    // sound.
    titles = ValueOrOutcome(xml::MemberTitlesToText(**archive, i));  // the last such member wins
  }
  return "\n" + titles + "\n";
}

}  // namespace quorvel::extract::ofd
