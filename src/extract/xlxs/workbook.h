#pragma once
// A minimal XLSX workbook reader: the sheets in workbook order, and each sheet's rows as the text
// its cells show (shared strings, inline strings, booleans, numbers under their number formats).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extract/util/zip/archive.h"
#include "extract/xlxs/workbook_parts.h"

namespace quorvel::extract::xlxs {

// Columns beyond the last one a sheet can have (XFD) are not read.
inline constexpr std::size_t kMaxColumns = 16384;

// A cell as stored; its shown text is made only when asked for.
struct RawCell {
  std::string type;   // the "t" attribute
  int style = 0;      // the "s" attribute
  std::string value;  // <v>
  std::string inline_text;  // <is>
};

// One row: position i holds column i+1, null where the row has no cell; it ends at the last cell
// with a value.
using RowCells = std::vector<const RawCell*>;

class Workbook {
 public:
  // Errors: the ZIP reader's, or a workbook part that is missing or damaged.
  static Expected<Workbook> Open(std::unique_ptr<zip::Archive> archive);

  struct Sheet {
    std::string name;
    std::optional<std::size_t> member;  // none when the workbook names no readable part for it
  };
  const std::vector<Sheet>& sheets() const { return sheets_; }

  // Streams a sheet's rows to on_row until it returns false. An error when the sheet cannot be
  // opened or its XML breaks off (the rows before the break have been handed over).
  Expected<void> ForEachRow(const Sheet& sheet, const std::function<bool(const RowCells&)>& on_row);

  // The text a cell shows.
  std::string Shown(const RawCell& cell) const;

 private:
  std::unique_ptr<zip::Archive> archive_;
  std::vector<Sheet> sheets_;
  std::vector<std::string> shared_strings_;
  Styles styles_;
  bool date1904_ = false;
};

}  // namespace quorvel::extract::xlxs
