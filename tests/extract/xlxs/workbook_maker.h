#pragma once
// Test helper: an .xlsx package built at run time from the <sheetData> content of each sheet
// and the content of each shared string (<si>), as the reader finds them.
#include <string>
#include <vector>

#include "extract/zip/zip_maker.h"

namespace quorvel::testing {

inline std::string Workbook(const std::vector<std::string>& sheets, const std::vector<std::string>& shared = {}) {
  std::string wb = "<workbook xmlns:r='r'><sheets>", rels = "<Relationships>";
  Members members;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    std::string n = std::to_string(i + 1);
    wb += "<sheet name='S" + n + "' sheetId='" + n + "' r:id='rId" + n + "'/>";
    rels += "<Relationship Id='rId" + n + "' Type='x/worksheet' Target='worksheets/sheet" + n + ".xml'/>";
    members.push_back({"xl/worksheets/sheet" + n + ".xml", "<worksheet><sheetData>" + sheets[i] + "</sheetData></worksheet>"});
  }
  std::string sst = "<sst>";
  for (const auto& s : shared) sst += "<si>" + s + "</si>";
  members.push_back({"xl/workbook.xml", wb + "</sheets></workbook>"});
  members.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
  members.push_back({"xl/sharedStrings.xml", sst + "</sst>"});
  return MakeZip(members);
}

// A shared string of one plain run.
inline std::string Plain(const std::string& text) { return "<t>" + text + "</t>"; }

}  // namespace quorvel::testing
