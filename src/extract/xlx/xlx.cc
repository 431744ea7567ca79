#include "extract/xlx/xlx.h"

#include "extract/util/xls/workbook.h"
#include "util/log/log.h"

namespace quorvel::extract::xlx {

namespace {

using xls::WorkBook;

TextResult SheetsText(WorkBook& wb) {
  LOGD("xls step 1");
  wb.Limit = kTextLimit;
  for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
    wb.GetSheet(i);
    if (wb.Fbuf.size() > wb.Limit) break;
  }
  return TextResult{std::move(wb.Fbuf), ""};
}

TextResult TextOf(Expected<std::unique_ptr<WorkBook>> wb) {
  if (!wb) throw ExtractFailure(wb.error().text);
  return SheetsText(**wb);
}

}  // namespace

TextResult CovertText(const std::string& path) {
  LOGD("xls step 0");
  return TextOf(xls::Open(path, "utf8"));
}

TextResult CovertBytes(const std::uint8_t* data, std::size_t size) {
  return TextOf(xls::OpenReader(data, size));
}

TextResult CovertStream(std::vector<std::uint8_t> stream) {
  return SheetsText(*xls::newWorkBookFromOle2(std::move(stream)));
}

}  // namespace quorvel::extract::xlx
