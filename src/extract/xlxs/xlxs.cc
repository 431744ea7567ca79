#include "extract/xlxs/xlxs.h"

#include "extract/util/zip/archive.h"
#include "extract/xlxs/workbook.h"

namespace quorvel::extract::xlxs {
namespace {

std::string FromArchive(Expected<std::unique_ptr<zip::Archive>> archive) {
  auto book = ValueOrOutcome(Workbook::Open(ValueOrOutcome(std::move(archive))));
  std::string text;
  for (const auto& sheet : book.sheets()) {
    // A sheet that cannot be opened, or breaks off, keeps the rows read before.
    (void)book.ForEachRow(sheet, [&](const RowCells& row) {
      if (text.size() > kTextLimit) return false;
      for (const RawCell* cell : row) {
        // One row can repeat a long shared string in thousands of cells: stop within it too.
        if (text.size() > kTextLimit) break;
        if (cell) text += book.Shown(*cell);
        text += ',';
      }
      text += '\n';
      return true;
    });
  }
  return text;
}

}  // namespace

std::string ConvertText(const std::string& path) { return FromArchive(zip::Archive::Open(path)); }

std::string ConvertBytes(const std::uint8_t* data, std::size_t size) {
  return FromArchive(zip::Archive::FromBytes(data, size));
}

}  // namespace quorvel::extract::xlxs
