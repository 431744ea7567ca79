#pragma once
// Readers of the small workbook-level parts of an XLSX package.
#include <map>
#include <string>
#include <vector>

#include "extract/util/xml/expat_walk.h"

namespace quorvel::extract::xlxs {

struct Relationship {
  std::string id, type, target;
};
Expected<std::vector<Relationship>> ParseRelationships(const xml::XmlSource& source);

struct SheetRef {
  std::string name, rel_id;
};
struct WorkbookInfo {
  std::vector<SheetRef> sheets;  // in the workbook's order
  bool date1904 = false;
};
Expected<WorkbookInfo> ParseWorkbook(const xml::XmlSource& source);

// The text of each shared string: its runs joined, phonetic guides left out.
Expected<std::vector<std::string>> ParseSharedStrings(const xml::XmlSource& source);

struct Styles {
  std::vector<int> cell_format_ids;         // number format id of each cell format (cellXfs)
  std::map<int, std::string> format_codes;  // the workbook's own number formats
};
Expected<Styles> ParseStyles(const xml::XmlSource& source);

// Resolves a relationship target against the folder of the part that holds it ("xl/").
std::string ResolveTarget(const std::string& base_folder, const std::string& target);

}  // namespace quorvel::extract::xlxs
