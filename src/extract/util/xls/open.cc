/*
 * Finds the workbook stream in a compound file and builds a WorkBook on it. Opening from memory
 * and from a path share one stream lookup; the stream's bytes are moved into the workbook, which
 * parses its global records during construction.
 */
#include "extract/util/ole_file.h"
#include "extract/util/xls/guards.h"
#include "extract/util/xls/workbook.h"
#include "util/log/log.h"

namespace quorvel::extract::xls {

namespace {

std::unique_ptr<WorkBook> FromOle(const OleFile& ole) {
  for (const char* name : {"Book", "Workbook"}) {
    // The first name present decides: an unreadable "Book" stream raises an error even if
    // "Workbook" exists.
    if (!ole.HasStream(name)) continue;
    auto stream = ole.ReadStream(name);
    if (!stream) throw ExtractFailure(std::string("xls: cannot read the ") + name + " stream");
    return newWorkBookFromOle2(std::move(*stream));
  }
  throw ExtractFailure(kNoWorkbookStream);
}

}  // namespace

std::unique_ptr<WorkBook> newWorkBookFromOle2(std::vector<std::uint8_t> stream) {
  LOGD("start book parse0 ");
  return std::make_unique<WorkBook>(std::move(stream));
}

std::unique_ptr<WorkBook> OpenReader(const std::uint8_t* data, std::size_t size) {
  return FromOle(*OleFile::FromBytes(data, size));
}

std::unique_ptr<WorkBook> Open(const std::string& path, const std::string& charset) {
  auto ole = OleFile::Open(path);
  LOGD("start xls parse0 ");
  return FromOle(*ole);
}

}  // namespace quorvel::extract::xls
