/*
 * Opens an XLSX package by following its relationships: the package's lead to the workbook part,
 * and the workbook's lead to the shared strings, the styles and the sheets. Open loads all of
 * these except the sheets, for which it notes only the member index. Shown later turns a raw cell
 * into text from the loaded strings, styles and date system.
 */
#include "extract/xlxs/workbook.h"

#include <charconv>

#include "extract/util/xml/member_text.h"
#include "extract/xlxs/cell_format.h"

namespace quorvel::extract::xlxs {
namespace {

// Relationship types are matched by their ending, so the namespace in front of it may differ.
bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The slash is kept so that a file name can be appended: "xl/workbook.xml" gives "xl/", and a name
// without a slash gives "".
std::string FolderOf(const std::string& part) {
  auto slash = part.rfind('/');
  return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

std::string FileOf(const std::string& part) {
  auto slash = part.rfind('/');
  return slash == std::string::npos ? part : part.substr(slash + 1);
}

// There are three outcomes: an error when the part exists but fails, an empty optional when it is
// absent, and the parsed value otherwise. Callers therefore test the result twice.
template <typename T>
Expected<std::optional<T>> ParseIfPresent(zip::Archive& archive, const std::string& name,
                                          const std::function<Expected<T>(const xml::XmlSource&)>& parse) {
  auto index = archive.Find(name);
  if (!index) return std::optional<T>();
  auto parsed = xml::ParseMember<T>(archive, *index, parse);
  if (!parsed) return tl::unexpected(parsed.error());
  return std::optional<T>(std::move(*parsed));
}

}  // namespace

Expected<Workbook> Workbook::Open(std::unique_ptr<zip::Archive> archive) {
  Workbook book;
  zip::Archive& za = *archive;

  std::string workbook_part = "xl/workbook.xml";
  auto package_rels = ParseIfPresent<std::vector<Relationship>>(za, "_rels/.rels", ParseRelationships);
  if (!package_rels) return tl::unexpected(package_rels.error());
  if (*package_rels) {
    // If several relationships match, the last one wins.
    for (const auto& rel : **package_rels)
      if (EndsWith(rel.type, "/officeDocument")) workbook_part = ResolveTarget("", rel.target);
  }

  auto info = ParseIfPresent<WorkbookInfo>(za, workbook_part, ParseWorkbook);
  if (!info) return tl::unexpected(info.error());
  // This is the only part whose absence is an error; the others fall back to defaults or empty
  // data.
  if (!*info) return Fail("workbook part '" + workbook_part + "' not found in archive");
  book.date1904_ = (*info)->date1904;

  std::string folder = FolderOf(workbook_part);
  // For "xl/workbook.xml" this looks up "xl/_rels/workbook.xml.rels".
  auto rels = ParseIfPresent<std::vector<Relationship>>(za, folder + "_rels/" + FileOf(workbook_part) + ".rels",
                                                        ParseRelationships);
  if (!rels) return tl::unexpected(rels.error());
  std::vector<Relationship> workbook_rels = *rels ? std::move(**rels) : std::vector<Relationship>{};

  // Names used when no relationship points to these parts.
  std::string shared_strings_part = folder + "sharedStrings.xml", styles_part = folder + "styles.xml";
  for (const auto& rel : workbook_rels) {
    if (EndsWith(rel.type, "/sharedStrings")) shared_strings_part = ResolveTarget(folder, rel.target);
    if (EndsWith(rel.type, "/styles")) styles_part = ResolveTarget(folder, rel.target);
  }
  auto strings = ParseIfPresent<std::vector<std::string>>(za, shared_strings_part, ParseSharedStrings);
  if (!strings) return tl::unexpected(strings.error());
  if (*strings) book.shared_strings_ = std::move(**strings);
  auto styles = ParseIfPresent<Styles>(za, styles_part, ParseStyles);
  if (!styles) return tl::unexpected(styles.error());
  if (*styles) book.styles_ = std::move(**styles);

  for (const auto& ref : (*info)->sheets) {
    Sheet sheet{ref.name, std::nullopt};
    // A sheet without a matching relationship, or whose target is not in the archive, stays listed
    // without a member; ForEachRow then reports the error.
    for (const auto& rel : workbook_rels)
      if (rel.id == ref.rel_id) sheet.member = za.Find(ResolveTarget(folder, rel.target));
    book.sheets_.push_back(std::move(sheet));
  }
  // Moved last, since za refers to this archive during all the lookups above.
  book.archive_ = std::move(archive);
  return book;
}

std::string Workbook::Shown(const RawCell& cell) const {
  const std::string& t = cell.type;
  if (t == "s") {
    std::size_t index = 0;
    auto [end, ec] = std::from_chars(cell.value.data(), cell.value.data() + cell.value.size(), index);
    // The value must be a complete index within the table: with 3 strings, "2" is the last valid
    // one, and "3" or an empty value shows nothing.
    bool ok = ec == std::errc() && end == cell.value.data() + cell.value.size() && index < shared_strings_.size();
    return ok ? shared_strings_[index] : "";
  }
  if (t == "inlineStr") return cell.inline_text;
  if (t == "b") return cell.value == "1" ? "TRUE" : cell.value == "0" ? "FALSE" : cell.value;
  if (t == "str" || t == "e" || t == "d" || cell.value.empty()) return cell.value;
  std::string_view code;
  if (cell.style >= 0 && static_cast<std::size_t>(cell.style) < styles_.cell_format_ids.size()) {
    int id = styles_.cell_format_ids[static_cast<std::size_t>(cell.style)];
    // The style picks a format id, and the workbook's own code for that id goes before the
    // built-in one. A style outside the list leaves the code empty.
    auto custom = styles_.format_codes.find(id);
    code = custom != styles_.format_codes.end() ? std::string_view(custom->second) : BuiltinFormatCode(id);
  }
  return FormatNumber(cell.value, code, date1904_);
}

}  // namespace quorvel::extract::xlxs
