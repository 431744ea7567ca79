/*
 * Opens a workbook from a path, a compound file in memory or a bare stream, then lets SheetsText
 * visit the sheets in order and move out the shared buffer Fbuf.
 */
#include "extract/xlx/xlx.h"

#include "extract/util/xls/workbook.h"
#include "util/log/log.h"

namespace quorvel::extract::xlx {

namespace {

using xls::WorkBook;

std::string SheetsText(WorkBook& wb) {
  LOGD("xls step 1");
  wb.Limit = kTextLimit;
  for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
    wb.GetSheet(i);
    // Tested after each sheet: a buffer of exactly Limit bytes still lets the next sheet be read.
    if (wb.Fbuf.size() > wb.Limit) break;
  }
  return std::move(wb.Fbuf);
}

}  // namespace

std::string CovertText(const std::string& path) {
  LOGD("xls step 0");
  return SheetsText(*xls::Open(path, "utf8"));
}

std::string CovertBytes(const std::uint8_t* data, std::size_t size) {
  return SheetsText(*xls::OpenReader(data, size));
}

std::string CovertStream(std::vector<std::uint8_t> stream) {
  return SheetsText(*xls::newWorkBookFromOle2(std::move(stream)));
}

}  // namespace quorvel::extract::xlx
